#include "RavoNotesCore/Export/ExportError.h"

namespace ravo {

std::string ExportError::description() const {
  switch (kind) {
    case Kind::invalidFileName:
      return name.empty() ? "The file name is not allowed." : "The file name is not allowed: " + name;
    case Kind::missingAttachment:
      return "An attachment is missing: " + name;
    case Kind::unsupportedFile:
      return "The attachment is not a regular file.";
    case Kind::tooLarge:
      return "The attachments are too large to export at once.";
    case Kind::cancelled:
      return "The export was cancelled.";
  }
  return "Export failed.";
}

int ExportError::code() const {
  switch (kind) {
    case Kind::invalidFileName:
      return 514;
    case Kind::missingAttachment:
      return 260;
    case Kind::unsupportedFile:
      return 262;
    case Kind::tooLarge:
      return 263;
    case Kind::cancelled:
      return 3072;
  }
  return 0;
}

}  // namespace ravo
