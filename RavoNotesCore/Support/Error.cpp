#include "RavoNotesCore/Support/Error.h"

namespace ravo {

const char* Error::what() const noexcept {
  try {
    whatCache_ = description();
  } catch (...) {
    return "error";
  }
  return whatCache_.c_str();
}

}  // namespace ravo
