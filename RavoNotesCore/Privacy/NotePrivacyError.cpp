#include "RavoNotesCore/Privacy/NotePrivacyError.h"

#include "RavoNotesCore/Database/Database.h"

namespace ravo {

std::string_view NotePrivacyError::caseName() const {
  switch (kind) {
    case Kind::attachmentMissing:
      return "attachmentMissing";
    case Kind::passwordAlreadySet:
      return "passwordAlreadySet";
    case Kind::passwordNotSet:
      return "passwordNotSet";
    case Kind::accessRevoked:
      return "accessRevoked";
    case Kind::pendingEdits:
      return "pendingEdits";
    case Kind::pendingAttachments:
      return "pendingAttachments";
    case Kind::cleanupPending:
      return "cleanupPending";
    case Kind::invalidPayload:
      return "invalidPayload";
    case Kind::attachmentTooLarge:
      return "attachmentTooLarge";
  }
  return "unknown";
}

std::string NotePrivacyError::description() const {
  return "note privacy error: " + std::string(caseName());
}

void requireNoPrivacyTransition(std::string_view noteId, Database& db) {
  auto pending =
      db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM privacy_transition WHERE noteId = ?)", {std::string(noteId)});
  if (pending.value_or(false)) throw NotePrivacyError::cleanupPending();
}

}  // namespace ravo
