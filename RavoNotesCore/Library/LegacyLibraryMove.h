#pragma once
// The one-time move of the legacy "Quendrel" library folder to "Ravo Notes".
//
// Only the application's launch moves (AppPaths::resolveLaunch with
// movesLegacyLibrary). The move never merges or replaces, never pulls the
// folder away from a running application that holds its lock, never breaks a
// sync recovery selection, and renames exclusively. Whenever it does not
// move while the old folder holds the library, the library opens in place
// (AppPaths::rootAfterLegacyMove). Nothing is recorded: a launch that did not
// move simply tries again next time.
//
// A crash at any point leaves one of two states, both handled by the next
// launch: the old folder still under its old name (the lock dies with the
// process), or the folder already under its new name (the rename is atomic).
#include <string>

#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

struct LegacyLibraryMove {
  enum class Kind {
    notNeeded,                       // no old folder, not asked, or not a production-named library
    moved,                           // the old folder now carries the new name
    newFolderExists,                 // something already exists under the new name
    keptBecauseAnotherInstanceRuns,  // a running copy holds the old folder's lock
    keptBecauseOfRecoverySelection,  // the old folder holds a sync recovery selection
    failed,                          // the lock is unusable or the rename failed; see message
  };

  Kind kind = Kind::notNeeded;
  std::string message;  // only for failed

  static LegacyLibraryMove of(Kind kind) { return LegacyLibraryMove{kind, {}}; }
  static LegacyLibraryMove failed(std::string message) { return LegacyLibraryMove{Kind::failed, std::move(message)}; }

  friend bool operator==(const LegacyLibraryMove&, const LegacyLibraryMove&) = default;
};

// The outcome of AppPaths::lockLegacyFolder: the lock of the application that
// serves a library over its socket ("<folder>/app.sock.lock").
class LegacyFolderLock {
 public:
  enum class State { acquired, busy, unusable };

  static LegacyFolderLock acquired(fs::UniqueFd descriptor);
  static LegacyFolderLock busy();
  static LegacyFolderLock unusable(std::string message);

  LegacyFolderLock(LegacyFolderLock&&) noexcept = default;
  LegacyFolderLock& operator=(LegacyFolderLock&&) noexcept;
  ~LegacyFolderLock();

  [[nodiscard]] State state() const { return state_; }
  [[nodiscard]] const std::string& message() const { return message_; }
  // The descriptor that holds the lock (acquired only; -1 otherwise).
  [[nodiscard]] int descriptor() const { return descriptor_.get(); }
  // Unlocks and closes; the destructor does the same.
  void release();

 private:
  LegacyFolderLock(State state, fs::UniqueFd descriptor, std::string message);
  State state_;
  fs::UniqueFd descriptor_;
  std::string message_;
};

}  // namespace ravo
