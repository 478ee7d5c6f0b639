#include "RavoNotesCore/TemporaryFiles/TemporaryRoot.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <stdexcept>

#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/TemporaryFiles/TemporaryTree.h"

namespace ravo {

namespace {

constexpr int folderOpenFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

std::filesystem::path homeFolder(const std::map<std::string, std::string>& environment) {
  if (const auto home = environment.find("HOME"); home != environment.end() && home->second.starts_with('/')) {
    return home->second;
  }
  if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return "/";
}

// Makes `path` and its missing ancestors, each new one 0700.
void makeFolders(const std::filesystem::path& path) {
  std::filesystem::path partial;
  for (const auto& part : path) {
    partial /= part;
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      throw TemporaryRootError(TemporaryRootError::Kind::cannotCreate, path, errno);
    }
  }
}

}  // namespace

std::string TemporaryRootError::description() const {
  switch (kind) {
    case Kind::cannotCreate:
      return "the temporary folder " + path.string() + " could not be created (errno " + std::to_string(code) + ")";
    case Kind::notPrivate:
      return "the temporary folder " + path.string() + " is not private to this user";
    case Kind::cannotMakeFolder:
      return "a temporary folder could not be made in " + path.string() + " (errno " + std::to_string(code) + ")";
  }
  return "temporary folder error";
}

TemporaryFolder::TemporaryFolder(std::filesystem::path path, UniqueDescriptor lock)
    : path_(std::move(path)), lock_(std::move(lock)) {}

TemporaryFolder::~TemporaryFolder() {
  (void)remove();
}

TemporaryFolder::TemporaryFolder(TemporaryFolder&& other) noexcept
    : path_(std::move(other.path_)), lock_(std::move(other.lock_)), removed_(std::exchange(other.removed_, true)) {}

TemporaryFolder& TemporaryFolder::operator=(TemporaryFolder&& other) noexcept {
  if (this != &other) {
    (void)remove();
    path_ = std::move(other.path_);
    lock_ = std::move(other.lock_);
    removed_ = std::exchange(other.removed_, true);
  }
  return *this;
}

std::optional<std::string> TemporaryFolder::remove() {
  if (removed_ || path_.empty()) {
    return std::nullopt;
  }
  removed_ = true;
  auto message = TemporaryTree::remove(path_);
  lock_.reset();
  return message;
}

std::filesystem::path TemporaryRoot::defaultPath(const std::map<std::string, std::string>& environment) {
  std::filesystem::path cache;
  if (const auto xdg = environment.find("XDG_CACHE_HOME"); xdg != environment.end() && xdg->second.starts_with('/')) {
    cache = xdg->second;
  } else {
    cache = homeFolder(environment) / ".cache";
  }
  return cache / "ravonotes" / "tmp";
}

TemporaryRoot::TemporaryRoot(std::filesystem::path path) : path_(std::move(path)) {
  makeFolders(path_);
  UniqueDescriptor folder(::open(path_.c_str(), folderOpenFlags));
  if (!folder) {
    if (errno == ELOOP || errno == ENOTDIR) {
      throw TemporaryRootError(TemporaryRootError::Kind::notPrivate, path_);
    }
    throw TemporaryRootError(TemporaryRootError::Kind::cannotCreate, path_, errno);
  }
  struct stat status {};
  if (::fstat(folder.get(), &status) != 0) {
    throw TemporaryRootError(TemporaryRootError::Kind::cannotCreate, path_, errno);
  }
  if (!S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0) {
    throw TemporaryRootError(TemporaryRootError::Kind::notPrivate, path_);
  }
}

void TemporaryRoot::sweepAtLaunch(const std::filesystem::path& path) noexcept {
  try {
    const auto result = TemporaryRoot(path).sweepStale();
    log::Logger logger("launch");
    if (result.removed > 0) {
      logger.notice("launch: " + std::to_string(result.removed) + " stale temporary item(s) removed");
    }
    for (const auto& failure : result.failures) {
      logger.error("launch: " + failure);
    }
  } catch (const std::exception& error) {
    log::Logger("launch").error(std::string("launch: ") + error.what());
  }
}

TemporaryFolder TemporaryRoot::makeFolder(std::string_view prefix) const {
  if (prefix.find('/') != std::string_view::npos || prefix.find('\0') != std::string_view::npos) {
    throw std::invalid_argument("a temporary folder prefix is a plain name");
  }
  std::string pattern = (path_ / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw TemporaryRootError(TemporaryRootError::Kind::cannotMakeFolder, path_, errno);
  }
  UniqueDescriptor lock(::open(pattern.c_str(), folderOpenFlags));
  if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    (void)TemporaryTree::remove(pattern);
    throw TemporaryRootError(TemporaryRootError::Kind::cannotMakeFolder, path_, code);
  }
  return TemporaryFolder(pattern, std::move(lock));
}

TemporaryRoot::SweepResult TemporaryRoot::sweepStale(std::chrono::seconds minimumAge, const Clock& clock) const {
  SweepResult result;
  UniqueDescriptor root(::open(path_.c_str(), folderOpenFlags));
  if (!root) {
    result.failures.push_back("temporary files could not be removed (" + path_.string() + ")");
    return result;
  }
  std::vector<std::string> names;
  try {
    names = TemporaryTree::list(root.get());
  } catch (const TemporaryTree::ListingFailure&) {
    result.failures.push_back("temporary files could not be removed (" + path_.string() + ")");
    return result;
  }
  const std::time_t now = std::chrono::system_clock::to_time_t(clock.now());
  for (const auto& name : names) {
    struct stat status {};
    if (::fstatat(root.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      continue;  // gone meanwhile
    }
    if (now - status.st_mtime < minimumAge.count()) {
      continue;
    }
    UniqueDescriptor held;
    if (S_ISDIR(status.st_mode)) {
      held.reset(::openat(root.get(), name.c_str(), folderOpenFlags));
      if (!held || ::flock(held.get(), LOCK_EX | LOCK_NB) != 0) {
        continue;  // a live owner, or no longer a folder
      }
    }
    if (auto failure = TemporaryTree::remove(path_ / name)) {
      result.failures.push_back(std::move(*failure));
    } else {
      ++result.removed;
    }
  }
  return result;
}

}  // namespace ravo
