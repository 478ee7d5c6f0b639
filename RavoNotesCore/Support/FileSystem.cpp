#include "RavoNotesCore/Support/FileSystem.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace ravo::fs {

void throwErrno(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

void writeAll(int fd, std::string_view data, const std::filesystem::path& pathForErrors) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno(errno, "write " + pathForErrors.string());
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
}

void fsyncDescriptor(int fd, const std::filesystem::path& pathForErrors) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) throwErrno(errno, "fsync " + pathForErrors.string());
  }
}

void fsyncDirectory(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) throwErrno(errno, "open folder " + path.string());
  fsyncDescriptor(fd.get(), path);
}

bool createPrivateDirectory(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno == EEXIST) return false;
  throw std::filesystem::filesystem_error("create", path, std::error_code(errno, std::generic_category()));
}

void createPrivateDirectories(const std::filesystem::path& path) {
  if (path.empty() || isDirectory(path)) return;
  const std::filesystem::path parent = path.parent_path();
  if (!parent.empty() && parent != path) createPrivateDirectories(parent);
  if (!createPrivateDirectory(path) && !isDirectory(path)) {
    throw std::filesystem::filesystem_error("create", path, std::error_code(ENOTDIR, std::generic_category()));
  }
}

void writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode) {
  realFileSystem().writeFileAtomically(path, data, mode);
}

std::string readFile(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throwErrno(errno, "open " + path.string());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throwErrno(errno, "stat " + path.string());
  if (S_ISDIR(info.st_mode)) throwErrno(EISDIR, "read " + path.string());
  std::string out;
  if (info.st_size > 0) out.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno(errno, "read " + path.string());
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

void exclusiveRename(const std::filesystem::path& from, const std::filesystem::path& to) {
  realFileSystem().renameExclusive(from, to);
}

bool existsNoFollow(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool isDirectory(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::optional<FileLock> FileLock::acquire(const std::filesystem::path& path, const Options& options) {
  int flags = O_RDWR | O_CLOEXEC;
  if (options.create) flags |= O_CREAT;
  if (options.noFollow) flags |= O_NOFOLLOW;
  UniqueFd fd(::open(path.c_str(), flags, options.mode));
  if (!fd) throwErrno(errno, "open lock " + path.string());
  int operation = (options.exclusive ? LOCK_EX : LOCK_SH) | (options.blocking ? 0 : LOCK_NB);
  while (::flock(fd.get(), operation) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return std::nullopt;
    throwErrno(errno, "lock " + path.string());
  }
  return FileLock(fd.release());
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(other.fd_) {
  other.fd_ = -1;
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor releases the flock
}

}  // namespace ravo::fs
