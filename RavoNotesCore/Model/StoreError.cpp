#include "RavoNotesCore/Model/StoreError.h"

namespace ravo {

const char* StoreError::caseName(Kind kind) {
  switch (kind) {
    case Kind::revisionConflict:
      return "revisionConflict";
    case Kind::noteNotFound:
      return "noteNotFound";
    case Kind::noteLocked:
      return "noteLocked";
    case Kind::tagNotFound:
      return "tagNotFound";
    case Kind::noteNotTagged:
      return "noteNotTagged";
    case Kind::invalidTag:
      return "invalidTag";
    case Kind::tagNotRoot:
      return "tagNotRoot";
    case Kind::tagIntoOwnSubtree:
      return "tagIntoOwnSubtree";
    case Kind::reservedTagName:
      return "reservedTagName";
    case Kind::externalRefTombstoned:
      return "externalRefTombstoned";
  }
  return "unknown";
}

std::string StoreError::description() const {
  std::string text = caseName(kind);
  switch (kind) {
    case Kind::revisionConflict:
      return text + " (current " + std::to_string(current) + ")";
    case Kind::noteNotFound:
    case Kind::noteLocked:
      return text + " (" + id + ")";
    case Kind::noteNotTagged:
      return text + " (" + id + ", " + path + ")";
    case Kind::tagIntoOwnSubtree:
    case Kind::externalRefTombstoned:
      return text + " (" + path + ", " + target + ")";
    default:
      return text + " (" + path + ")";
  }
}

}  // namespace ravo
