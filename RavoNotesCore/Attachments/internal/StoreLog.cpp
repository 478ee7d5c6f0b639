#include "RavoNotesCore/Attachments/internal/StoreLog.h"

#include "RavoNotesCore/Support/Error.h"

namespace ravo::attachments::internal {

const log::Logger& storeLog() {
  static const log::Logger logger("store");
  return logger;
}

std::string describe(const std::exception& error) {
  if (const auto* typed = dynamic_cast<const Error*>(&error)) return typed->description();
  return error.what();
}

}  // namespace ravo::attachments::internal
