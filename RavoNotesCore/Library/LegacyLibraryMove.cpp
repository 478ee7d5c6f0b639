#include "RavoNotesCore/Library/LegacyLibraryMove.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo {
namespace {

const log::Logger& logger() {
  static const log::Logger instance("library");
  return instance;
}

std::string systemText(int error) {
  return std::strerror(error);
}

// A running application places its socket elsewhere when the path is this long.
constexpr int lockTries = 6;
constexpr auto lockRetryDelay = std::chrono::milliseconds(40);

int openLockFile(const std::string& path) {
  // O_NONBLOCK keeps a FIFO planted at the path from blocking the launch; it
  // does not affect flock.
  constexpr int flags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int fd = ::open(path.c_str(), flags);
    if (fd >= 0 || errno != ENOENT) return fd;
    fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
      // The process's file-creation mask must not weaken or widen the mode.
      if (::fchmod(fd, 0600) != 0) {
        int error = errno;
        ::close(fd);
        errno = error;
        return -1;
      }
      return fd;
    }
    if (errno != EEXIST) return -1;
    // Another process made it first: open theirs.
  }
  errno = EAGAIN;
  return -1;
}

}  // namespace

// ----- LegacyFolderLock ------------------------------------------------------

LegacyFolderLock::LegacyFolderLock(State state, fs::UniqueFd descriptor, std::string message)
    : state_(state), descriptor_(std::move(descriptor)), message_(std::move(message)) {}

LegacyFolderLock LegacyFolderLock::acquired(fs::UniqueFd descriptor) {
  return LegacyFolderLock(State::acquired, std::move(descriptor), {});
}
LegacyFolderLock LegacyFolderLock::busy() {
  return LegacyFolderLock(State::busy, {}, {});
}
LegacyFolderLock LegacyFolderLock::unusable(std::string message) {
  return LegacyFolderLock(State::unusable, {}, std::move(message));
}

LegacyFolderLock& LegacyFolderLock::operator=(LegacyFolderLock&& other) noexcept {
  if (this != &other) {
    release();
    state_ = other.state_;
    descriptor_ = std::move(other.descriptor_);
    message_ = std::move(other.message_);
  }
  return *this;
}

LegacyFolderLock::~LegacyFolderLock() {
  release();
}

void LegacyFolderLock::release() {
  if (descriptor_) {
    ::flock(descriptor_.get(), LOCK_UN);
    descriptor_ = fs::UniqueFd();
  }
}

// ----- AppPaths --------------------------------------------------------------

LegacyFolderLock AppPaths::lockLegacyFolder(const std::filesystem::path& folder) {
  std::string socketPath = (folder / std::string(socketFileName)).native();
  if (socketPath.size() > maxSocketPathBytes) {
    return LegacyFolderLock::unusable("the socket path is too long to find the lock");
  }
  std::string lockPath = socketPath + ".lock";
  fs::UniqueFd fd(openLockFile(lockPath));
  if (!fd) return LegacyFolderLock::unusable(systemText(errno));

  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() ||
      (info.st_mode & 07777) != 0600) {
    return LegacyFolderLock::unusable("the lock file is not a regular file of this user with mode 0600");
  }

  for (int attempt = 1;; ++attempt) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return LegacyFolderLock::acquired(std::move(fd));
    int error = errno;
    if (error == EINTR) {
      --attempt;
      continue;
    }
    if (error != EWOULDBLOCK) return LegacyFolderLock::unusable(systemText(error));
    if (attempt == lockTries) return LegacyFolderLock::busy();
    std::this_thread::sleep_for(lockRetryDelay);
  }
}

LegacyLibraryMove AppPaths::moveLegacyLibraryIfNeeded(const AppPaths& production, const RenameFunction& rename) {
  using Kind = LegacyLibraryMove::Kind;
  std::optional<AppPaths> old = legacyProduction(production);
  if (!old) return LegacyLibraryMove::of(Kind::notNeeded);
  if (!fs::isDirectory(old->root())) return LegacyLibraryMove::of(Kind::notNeeded);
  if (fs::existsNoFollow(production.root())) {
    logger().notice("library move skipped: both the old and the new library folder exist; opening the new one");
    return LegacyLibraryMove::of(Kind::newFolderExists);
  }

  LegacyFolderLock lock = lockLegacyFolder(old->root());
  switch (lock.state()) {
    case LegacyFolderLock::State::unusable:
      logger().error("library move skipped: the old folder's lock is unusable (" + lock.message() + ")");
      return LegacyLibraryMove::failed(lock.message());
    case LegacyFolderLock::State::busy:
      logger().notice("library move postponed: another instance holds the old folder's lock");
      return LegacyLibraryMove::of(Kind::keptBecauseAnotherInstanceRuns);
    case LegacyFolderLock::State::acquired:
      break;
  }
  // From here `lock` is released on every return, by its destructor.

  if (!fs::isDirectory(old->root())) return LegacyLibraryMove::of(Kind::notNeeded);
  if (fs::existsNoFollow(production.root())) return LegacyLibraryMove::of(Kind::newFolderExists);

  if (fs::existsNoFollow(old->root() / std::string(activeRecoverySelectionFileName)) ||
      fs::existsNoFollow(old->root() / std::string(preparedRecoverySelectionFileName))) {
    // A selection names recovery copies by the old folder's name; a rename would break it.
    logger().notice("library move skipped: a sync recovery selection sits next to the old folder; keeping it");
    return LegacyLibraryMove::of(Kind::keptBecauseOfRecoverySelection);
  }

  errno = 0;
  int status = rename(old->root().native(), production.root().native());
  int error = errno;  // before any other call can change it
  if (status == 0) {
    logger().notice("library folder moved from the old name to the new one");
    return LegacyLibraryMove::of(Kind::moved);
  }
  if (fs::existsNoFollow(production.root())) {
    logger().notice("library move skipped: the new library folder appeared first");
    return LegacyLibraryMove::of(Kind::newFolderExists);
  }
  if (fs::isDirectory(old->root())) {
    std::string text = systemText(error);
    logger().error("library move failed (" + text + "); keeping the old folder");
    return LegacyLibraryMove::failed(text);
  }
  logger().notice("library move skipped: the old library folder is gone");
  return LegacyLibraryMove::of(Kind::notNeeded);
}

AppPaths AppPaths::rootAfterLegacyMove(const AppPaths& production, const LegacyLibraryMove& move) {
  std::optional<AppPaths> legacy = legacyProduction(production);
  if (!legacy) return production;
  if (move.kind == LegacyLibraryMove::Kind::moved || move.kind == LegacyLibraryMove::Kind::newFolderExists) {
    return production;
  }
  if (fs::isDirectory(legacy->root()) && !fs::existsNoFollow(production.root())) return *legacy;
  return production;
}

int AppPaths::exclusiveRename(const std::string& from, const std::string& to) {
  try {
    fs::exclusiveRename(from, to);
    return 0;
  } catch (const std::system_error& failure) {
    errno = failure.code().value();
    return -1;
  }
}

}  // namespace ravo
