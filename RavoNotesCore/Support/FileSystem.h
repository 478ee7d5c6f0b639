#pragma once
// POSIX file helpers: durable writes, exclusive renames and flock locks.
// Failures throw std::system_error carrying the errno value (generic category).
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::fs {

// Writes data under a temporary name in the same folder, flushes it, renames it
// over `path` and flushes the folder, so readers see the old or the new file,
// never a torn one, even after a power loss.
void writeFileAtomically(const std::filesystem::path& path, std::string_view data, mode_t mode = 0644);

// Reads a whole regular file. Throws std::system_error (ENOENT, EISDIR, ...).
[[nodiscard]] std::string readFile(const std::filesystem::path& path);

// fsync of a folder, so renames and creations inside it are durable.
void fsyncDirectory(const std::filesystem::path& path);
// fsync of an open descriptor; throws on failure.
void fsyncDescriptor(int fd, const std::filesystem::path& pathForErrors);

// Renames `from` to `to` only when nothing exists at `to` (renameat2 with
// RENAME_NOREPLACE). Throws std::system_error with EEXIST when `to` exists.
// Where the file system refuses the flag, a regular file falls back to
// link()+unlink(), which is just as exclusive; a folder falls back to a
// checked rename.
void exclusiveRename(const std::filesystem::path& from, const std::filesystem::path& to);

// True when something exists at path, without following a final symbolic link.
[[nodiscard]] bool existsNoFollow(const std::filesystem::path& path);
// True when path names a folder, following symbolic links.
[[nodiscard]] bool isDirectory(const std::filesystem::path& path);

// An flock lock held until destruction. Move-only.
class FileLock {
 public:
  struct Options {
    bool exclusive = true;
    bool blocking = false;
    bool create = true;
    mode_t mode = 0600;
    bool noFollow = true;  // refuse a symbolic link at the lock path
  };

  // Opens (creating when asked) and locks the file. Returns no lock when a
  // non-blocking lock is held elsewhere; throws std::system_error otherwise.
  [[nodiscard]] static std::optional<FileLock> acquire(const std::filesystem::path& path, const Options& options);
  [[nodiscard]] static std::optional<FileLock> acquire(const std::filesystem::path& path) {
    return acquire(path, Options{});
  }

  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock();

  [[nodiscard]] int descriptor() const { return fd_; }

 private:
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// A descriptor closed on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  [[nodiscard]] int get() const { return fd_; }
  [[nodiscard]] explicit operator bool() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// Writes all of data to fd, retrying on EINTR and short writes.
void writeAll(int fd, std::string_view data, const std::filesystem::path& pathForErrors);

[[noreturn]] void throwErrno(int error, const std::string& what);

}  // namespace ravo::fs
