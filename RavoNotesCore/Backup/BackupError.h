#pragma once
// The one error type of backups and restores. Other parts of the system raise
// pendingFiles and restoreFilesPending with the same meaning and message.
#include <string>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class BackupError : public Error {
 public:
  enum class Kind {
    pendingEdits,
    pendingFiles,
    invalidManifest,
    checksumMismatch,
    missingAttachment,
    unsupportedVersion,
    passwordsRequired,
    attachmentIdentityCollision,
    restoreFilesPending,
    inconsistentHistory,
  };
  explicit BackupError(Kind kind) : kind(kind) {}
  // The message the application shows unchanged.
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const BackupError& a, const BackupError& b) { return a.kind == b.kind; }
  Kind kind;
};

}  // namespace ravo
