#pragma once
// The one per-user folder that holds every temporary work folder: unpacked
// archives, staged imports, exports being assembled.
//
// It lives on disk, not in memory, since trees reach gigabytes: by default
// $XDG_CACHE_HOME/ravonotes/tmp (~/.cache/ravonotes/tmp without it). The root
// is made 0700 and refused unless it is a real folder owned by this user with
// no group or other permission bits, so no other user can read a work folder
// or plant names in it.
//
// Work folders are made by mkdtemp and hold an exclusive flock on their own
// folder descriptor for as long as their TemporaryFolder lives (the lock goes
// with the process, however it ends). The application sweeps the root at
// launch: a folder nobody holds a lock on and that has not changed for a while
// was left by a run that crashed, and is removed without following links.
//
// A TemporaryRoot may be used from several threads at once; one
// TemporaryFolder must not be.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Support/Clock.h"
#include "RavoNotesCore/Support/Error.h"
#include "RavoNotesCore/Support/UniqueDescriptor.h"

namespace ravo {

class TemporaryRootError : public Error {
 public:
  enum class Kind {
    cannotCreate,      // a folder on the way could not be made or opened (code: errno)
    notPrivate,        // not a real folder of this user with mode 0700 or stricter
    cannotMakeFolder,  // mkdtemp failed inside the root (code: errno)
  };
  TemporaryRootError(Kind kind, std::filesystem::path path, int code = 0)
      : kind(kind), path(std::move(path)), code(code) {}
  // "the temporary folder <path> could not be created (errno N)",
  // "the temporary folder <path> is not private to this user",
  // "a temporary folder could not be made in <path> (errno N)"
  [[nodiscard]] std::string description() const override;

  Kind kind;
  std::filesystem::path path;
  int code;
};

// One work folder, removed with everything in it when the object goes away
// unless remove() ran before.
class TemporaryFolder {
 public:
  TemporaryFolder(std::filesystem::path path, UniqueDescriptor lock);
  ~TemporaryFolder();
  TemporaryFolder(TemporaryFolder&& other) noexcept;
  TemporaryFolder& operator=(TemporaryFolder&&) noexcept;
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Removes the tree (TemporaryTree::remove) and lets the lock go. None when
  // it is gone, else the one-line message for a report. Idempotent.
  [[nodiscard]] std::optional<std::string> remove();

 private:
  std::filesystem::path path_;
  UniqueDescriptor lock_;
  bool removed_ = false;
};

class TemporaryRoot {
 public:
  // The default location for this user (not created), from XDG_CACHE_HOME
  // and HOME of `environment`, else the password database's home folder.
  [[nodiscard]] static std::filesystem::path defaultPath(const std::map<std::string, std::string>& environment);

  // Opens the root at `path`, making it (0700) and its missing ancestors.
  // Throws TemporaryRootError: cannotCreate, or notPrivate when what is there
  // is a link, not a folder, another user's, or open to group or others.
  explicit TemporaryRoot(std::filesystem::path path);

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  // A new private folder "<prefix>XXXXXX" (mkdtemp) in the root, locked.
  // `prefix` must be a plain name (no "/"). Throws TemporaryRootError
  // (cannotMakeFolder) or std::invalid_argument for a bad prefix.
  [[nodiscard]] TemporaryFolder makeFolder(std::string_view prefix) const;

  struct SweepResult {
    std::size_t removed = 0;            // entries removed
    std::vector<std::string> failures;  // one message per entry that stayed
  };
  // Removes every entry of the root that no live TemporaryFolder holds and
  // that has not changed for `minimumAge` by `clock` (the age spares a folder
  // in the instant between its creation and its lock). Never throws.
  [[nodiscard]] SweepResult sweepStale(std::chrono::seconds minimumAge = std::chrono::minutes(10),
                                       const Clock& clock = systemClock()) const;

  // What the application runs at launch: opens the root at `path` and sweeps
  // it, logging what stayed (and a root it refuses). Never throws.
  static void sweepAtLaunch(const std::filesystem::path& path) noexcept;

 private:
  std::filesystem::path path_;
};

}  // namespace ravo
