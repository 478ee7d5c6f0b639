#pragma once
// What the cleanup after a lock asks of the library's backups: that no
// catalogued backup keeps the newly locked note's plain text. The backup
// subsystem implements it (a fresh backup is made and the ones that held
// the text are deleted); a library without backups needs none.
#include <string_view>

namespace ravo {

class BackupPlaintextPurge {
 public:
  virtual ~BackupPlaintextPurge() = default;
  // Removes the note's plain text from every backup that holds it. Runs
  // outside any transaction, with the cleanup lock held. Failures pass on
  // and keep the cleanup pending.
  virtual void purgePlaintext(std::string_view noteId) = 0;
};

}  // namespace ravo
