#include "RavoNotesCore/Support/FileSystem.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "RavoNotesCore/Crypto/Digest.h"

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

void writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode) {
  std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::string suffix = crypto::hexLower(crypto::randomBytes(6).data(), 6);
  std::filesystem::path temporary = folder / ("." + path.filename().string() + "." + suffix + ".tmp");
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
  if (!fd) throwErrno(errno, "create " + temporary.string());
  try {
    writeAll(fd.get(), data, temporary);
    if (::fchmod(fd.get(), mode) != 0) throwErrno(errno, "chmod " + temporary.string());
    fsyncDescriptor(fd.get(), temporary);
    fd = UniqueFd();
    if (::rename(temporary.c_str(), path.c_str()) != 0) throwErrno(errno, "rename to " + path.string());
  } catch (...) {
    ::unlink(temporary.c_str());
    throw;
  }
  fsyncDirectory(folder);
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
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  int error = errno;
  if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) throwErrno(error, "rename " + from.string());
  struct stat info {};
  if (::lstat(from.c_str(), &info) != 0) throwErrno(errno, "rename " + from.string());
  if (!S_ISDIR(info.st_mode)) {
    if (::link(from.c_str(), to.c_str()) != 0) throwErrno(errno, "rename " + from.string());
    if (::unlink(from.c_str()) != 0) throwErrno(errno, "rename " + from.string());
    return;
  }
  if (existsNoFollow(to)) throwErrno(EEXIST, "rename " + from.string());
  if (::rename(from.c_str(), to.c_str()) != 0) throwErrno(errno, "rename " + from.string());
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
