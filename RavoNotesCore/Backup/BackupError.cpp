#include "RavoNotesCore/Backup/BackupError.h"

namespace ravo {

std::string BackupError::description() const {
  switch (kind) {
    case Kind::pendingEdits:
      return "Some edits have not been recovered or saved. Unlock the notes vault, or reopen and save the affected "
             "notes, then try again.";
    case Kind::pendingFiles:
      return "Attachment files are still being saved or recovered. Try again when they finish.";
    case Kind::invalidManifest:
      return "This backup is incomplete or has invalid contents. The library has not been replaced.";
    case Kind::checksumMismatch:
      return "The backup failed its integrity check. Choose another copy.";
    case Kind::missingAttachment:
      return "An attachment is missing or has a conflicting identifier. The backup cannot be used safely.";
    case Kind::unsupportedVersion:
      return "This backup was made with an unsupported format. Update Ravo Notes before restoring it.";
    case Kind::passwordsRequired:
      return "Enter the backup\u2019s note password and your current note password to merge locked notes.";
    case Kind::attachmentIdentityCollision:
      return "An attachment identifier is already used by another note. The restore was cancelled and your library "
             "was kept.";
    case Kind::restoreFilesPending:
      return "The notes were restored, but some attachment files still need recovery. Restart Ravo Notes to finish "
             "installing the saved files.";
    case Kind::inconsistentHistory:
      return "A note's saved history does not match its lock state, so no backup was made. Lock or unlock the note "
             "again, then try once more.";
  }
  return "The backup could not be completed.";
}

}  // namespace ravo
