#pragma once
// The error of locked-note work, and the guard every write of a note runs
// first so that nothing changes a note while its lock or unlock is unfinished.
#include <string>
#include <string_view>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class Database;

// Carries no wording of its own beyond a plain default: the application turns
// each case into its own message, and logs the case name.
class NotePrivacyError : public Error {
 public:
  enum class Kind {
    attachmentMissing,
    passwordAlreadySet,
    passwordNotSet,
    accessRevoked,
    pendingEdits,
    pendingAttachments,
    cleanupPending,
    invalidPayload,
    attachmentTooLarge,
  };

  explicit NotePrivacyError(Kind kind, std::string filename = {}) : kind(kind), filename(std::move(filename)) {}
  static NotePrivacyError cleanupPending() { return NotePrivacyError(Kind::cleanupPending); }

  [[nodiscard]] std::string description() const override;
  // The case name ("cleanupPending"), used as the log code.
  [[nodiscard]] std::string_view caseName() const;

  Kind kind;
  std::string filename;  // attachmentMissing only

  friend bool operator==(const NotePrivacyError& a, const NotePrivacyError& b) {
    return a.kind == b.kind && (a.kind != Kind::attachmentMissing || a.filename == b.filename);
  }
};

// Inside the caller's transaction: throws NotePrivacyError::cleanupPending
// when a `privacy_transition` row exists for the note. Database errors pass.
void requireNoPrivacyTransition(std::string_view noteId, Database& db);

}  // namespace ravo
