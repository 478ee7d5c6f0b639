// The real file system: thin calls into POSIX and Linux.
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

namespace {

using fs::throwErrno;

FileStatus statusFrom(const struct stat& info) {
  FileStatus out;
  if (S_ISREG(info.st_mode)) {
    out.type = FileStatus::Type::regular;
  } else if (S_ISDIR(info.st_mode)) {
    out.type = FileStatus::Type::directory;
  } else if (S_ISLNK(info.st_mode)) {
    out.type = FileStatus::Type::symbolicLink;
  }
  out.size = static_cast<std::uint64_t>(info.st_size);
  out.permissions = info.st_mode & 07777;
  out.linkCount = info.st_nlink;
  out.device = info.st_dev;
  out.inode = info.st_ino;
  out.modified = std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(
      std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
  return out;
}

class PosixFile final : public FileSystem::File {
 public:
  PosixFile(fs::UniqueFd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

  std::size_t read(void* buffer, std::size_t size) override {
    for (;;) {
      ssize_t n = ::read(checked(), buffer, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) throwErrno(errno, "read " + path_.string());
    }
  }
  void write(std::string_view data) override { fs::writeAll(checked(), data, path_); }
  void sync() override { fs::fsyncDescriptor(checked(), path_); }
  void seek(std::uint64_t offset) override {
    if (::lseek(checked(), static_cast<off_t>(offset), SEEK_SET) < 0) throwErrno(errno, "seek " + path_.string());
  }
  void truncate(std::uint64_t size) override {
    while (::ftruncate(checked(), static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) throwErrno(errno, "truncate " + path_.string());
    }
  }
  FileStatus status() override {
    struct stat info {};
    if (::fstat(checked(), &info) != 0) throwErrno(errno, "stat " + path_.string());
    return statusFrom(info);
  }
  void close() override {
    if (!fd_) return;
    // Linux releases the descriptor even when close fails, so it is never retried.
    if (::close(fd_.release()) != 0 && errno != EINTR) throwErrno(errno, "close " + path_.string());
  }
  const std::filesystem::path& path() const override { return path_; }
  int descriptor() const override { return fd_.get(); }

 private:
  int checked() const {
    if (!fd_) throwErrno(EBADF, "use of closed file " + path_.string());
    return fd_.get();
  }

  fs::UniqueFd fd_;
  std::filesystem::path path_;
};

class PosixLock final : public FileSystem::Lock {
 public:
  explicit PosixLock(fs::FileLock lock) : lock_(std::move(lock)) {}

 private:
  fs::FileLock lock_;
};

// Copies the bytes of `in` to `out`, preferring a clone, then an in-kernel copy.
void copyContents(int in, int out, const std::filesystem::path& from) {
  if (::ioctl(out, FICLONE, in) == 0) return;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n > 0) continue;
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
    throwErrno(errno, "copy " + from.string());
  }
  // copy_file_range refused before copying anything: plain reads and writes.
  if (::lseek(in, 0, SEEK_SET) < 0 || ::lseek(out, 0, SEEK_SET) < 0 || ::ftruncate(out, 0) != 0) {
    throwErrno(errno, "copy " + from.string());
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      throwErrno(errno, "read " + from.string());
    }
    if (n == 0) return;
    fs::writeAll(out, std::string_view(buffer, static_cast<std::size_t>(n)), from);
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<File> open(const std::filesystem::path& path, OpenMode mode, std::uint32_t permissions) override {
    int flags = O_CLOEXEC | O_NOFOLLOW;
    switch (mode) {
      case OpenMode::read:
        flags |= O_RDONLY | O_NONBLOCK;
        break;
      case OpenMode::createNew:
        flags |= O_WRONLY | O_CREAT | O_EXCL;
        break;
      case OpenMode::createOrTruncate:
        flags |= O_WRONLY | O_CREAT | O_TRUNC;
        break;
      case OpenMode::writeExisting:
        flags |= O_WRONLY;
        break;
      case OpenMode::readWrite:
        flags |= O_RDWR;
        break;
    }
    fs::UniqueFd fd(::open(path.c_str(), flags, static_cast<mode_t>(permissions)));
    if (!fd) throwErrno(errno, "open " + path.string());
    if (mode == OpenMode::read) {
      struct stat info {};
      if (::fstat(fd.get(), &info) != 0) throwErrno(errno, "stat " + path.string());
      if (S_ISDIR(info.st_mode)) throwErrno(EISDIR, "open " + path.string());
      // Non-blocking only so that opening a FIFO cannot hang; reads block as usual.
      int current = ::fcntl(fd.get(), F_GETFL);
      if (current >= 0) (void)::fcntl(fd.get(), F_SETFL, current & ~O_NONBLOCK);
    }
    return std::make_unique<PosixFile>(std::move(fd), path);
  }

  std::optional<FileStatus> status(const std::filesystem::path& path, bool follow) override {
    struct stat info {};
    if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) == 0) return statusFrom(info);
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    throwErrno(errno, "stat " + path.string());
  }

  std::vector<std::string> list(const std::filesystem::path& folder) override {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throwErrno(errno, "list " + folder.string());
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      int error = errno;
      ::close(fd);
      throwErrno(error, "list " + folder.string());
    }
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(dir);
      if (entry == nullptr) break;
      std::string_view name = entry->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    int error = errno;
    ::closedir(dir);
    if (error != 0) throwErrno(error, "list " + folder.string());
    std::sort(names.begin(), names.end());
    return names;
  }

  void makeFolder(const std::filesystem::path& path, std::uint32_t permissions) override {
    if (::mkdir(path.c_str(), static_cast<mode_t>(permissions)) != 0)
      throwErrno(errno, "create folder " + path.string());
  }
  void removeFolder(const std::filesystem::path& path) override {
    if (::rmdir(path.c_str()) != 0) throwErrno(errno, "remove folder " + path.string());
  }
  void syncFolder(const std::filesystem::path& path) override { fs::fsyncDirectory(path); }

  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) throwErrno(errno, "rename " + from.string());
  }

  void renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) throwErrno(error, "rename " + from.string());
    // The file system refuses the flag: link and unlink is just as exclusive
    // for a file; a folder gets a checked rename.
    struct stat info {};
    if (::lstat(from.c_str(), &info) != 0) throwErrno(errno, "rename " + from.string());
    if (!S_ISDIR(info.st_mode)) {
      if (::link(from.c_str(), to.c_str()) != 0) throwErrno(errno, "rename " + from.string());
      if (::unlink(from.c_str()) != 0) throwErrno(errno, "rename " + from.string());
      return;
    }
    if (fs::existsNoFollow(to)) throwErrno(EEXIST, "rename " + from.string());
    if (::rename(from.c_str(), to.c_str()) != 0) throwErrno(errno, "rename " + from.string());
  }

  void link(const std::filesystem::path& from, const std::filesystem::path& to) override {
    if (::link(from.c_str(), to.c_str()) != 0) throwErrno(errno, "link " + from.string());
  }
  void unlink(const std::filesystem::path& path) override {
    if (::unlink(path.c_str()) != 0) throwErrno(errno, "remove " + path.string());
  }

  std::unique_ptr<Lock> tryLock(const std::filesystem::path& path, std::uint32_t permissions) override {
    fs::FileLock::Options options;
    options.mode = static_cast<mode_t>(permissions);
    std::optional<fs::FileLock> lock = fs::FileLock::acquire(path, options);
    if (!lock) return nullptr;
    return std::make_unique<PosixLock>(std::move(*lock));
  }

  std::optional<std::string> attribute(const std::filesystem::path& path, const std::string& name) override {
    for (;;) {
      ssize_t size = ::lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
      if (size < 0) {
        if (errno == ENODATA) return std::nullopt;
        throwErrno(errno, "read attribute of " + path.string());
      }
      std::string value(static_cast<std::size_t>(size), '\0');
      ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
      if (got >= 0) {
        value.resize(static_cast<std::size_t>(got));
        return value;
      }
      if (errno == ERANGE) continue;  // it grew meanwhile
      if (errno == ENODATA) return std::nullopt;
      throwErrno(errno, "read attribute of " + path.string());
    }
  }

  void setAttribute(const std::filesystem::path& path, const std::string& name, std::string_view value) override {
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
      throwErrno(errno, "set attribute of " + path.string());
    }
  }

  void copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                std::uint32_t permissions) override {
    std::unique_ptr<File> in = open(from, OpenMode::read, 0);
    FileStatus source = in->status();
    if (!source.isRegular()) throwErrno(source.isDirectory() ? EISDIR : EINVAL, "copy " + from.string());
    std::unique_ptr<File> out = open(to, OpenMode::createNew, permissions);
    try {
      copyContents(in->descriptor(), out->descriptor(), from);
      out->sync();
      out->close();
    } catch (...) {
      out.reset();
      ::unlink(to.c_str());
      throw;
    }
  }
};

}  // namespace

FileSystem& realFileSystem() {
  static PosixFileSystem fileSystem;
  return fileSystem;
}

}  // namespace ravo
