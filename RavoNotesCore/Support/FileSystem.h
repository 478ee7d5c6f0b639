#pragma once
// The file system as the core sees it.
//
// FileSystem is the seam between the core and the disk: code that must survive
// a crash or a power loss (staging, the journal, settings files) does its file
// work through one, so tests can hand in an in-memory file system that logs
// every access, fails any chosen call, or forgets whatever was never flushed.
// realFileSystem() is the POSIX one.
//
// Errors: every call throws std::system_error carrying the errno value in the
// generic category (ENOENT, EEXIST, EIO, ...), except where it says otherwise.
//
// Durability, which the in-memory file system models exactly:
//   - bytes written to a file are durable once File::sync() returned;
//   - a name created, renamed or removed in a folder (open with create,
//     makeFolder, rename, renameExclusive, link, unlink, removeFolder) is
//     durable once syncFolder() of that folder returned; a rename between two
//     folders needs both synced;
//   - nothing else is: after a power loss a file holds its last synced bytes,
//     and a folder the names it held at its last sync.
//
// Paths: absolute or relative to the working folder; a call never follows a
// symbolic link in the last component, except status(path, follow=true).
// Files are opened close-on-exec.
//
// Thread-safety: implementations may be used from several threads at once;
// one File or Lock object must not be.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

// What stat() tells about a name.
struct FileStatus {
  enum class Type { regular, directory, symbolicLink, other };
  Type type = Type::other;
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;  // the mode's permission bits (07777)
  std::uint64_t linkCount = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::chrono::system_clock::time_point modified;

  [[nodiscard]] bool isRegular() const { return type == Type::regular; }
  [[nodiscard]] bool isDirectory() const { return type == Type::directory; }
  [[nodiscard]] bool isSymbolicLink() const { return type == Type::symbolicLink; }
  // True when both name one file (device and inode).
  [[nodiscard]] bool sameFile(const FileStatus& other) const { return device == other.device && inode == other.inode; }
};

class FileSystem {
 public:
  // Every call a file system takes, for access logs and fault injection.
  enum class Operation {
    open,
    read,
    write,
    syncFile,
    truncateFile,
    closeFile,
    statusFile,
    status,
    list,
    makeFolder,
    removeFolder,
    syncFolder,
    rename,
    renameExclusive,
    link,
    unlink,
    lock,
    getAttribute,
    setAttribute,
  };
  [[nodiscard]] static std::string_view operationName(Operation operation);

  enum class OpenMode {
    read,              // an existing file, read only; opening never blocks on a FIFO
    createNew,         // a new file, write only; EEXIST when the name exists
    createOrTruncate,  // write only, emptied
    writeExisting,     // an existing file, write only, not truncated
    readWrite,         // an existing file, read and write, not truncated
  };

  // An open file with a position. Destruction closes it quietly; call close()
  // to hear about a failure.
  class File {
   public:
    virtual ~File() = default;
    // Reads up to `size` bytes at the position; 0 at the end of the file.
    [[nodiscard]] virtual std::size_t read(void* buffer, std::size_t size) = 0;
    // Writes all of `data` at the position (retrying short writes).
    virtual void write(std::string_view data) = 0;
    // Makes the file's bytes and size durable.
    virtual void sync() = 0;
    // Moves the position reads and writes start at (past the end is allowed).
    virtual void seek(std::uint64_t offset) = 0;
    // Cuts or extends the file to `size` bytes; durable at the next sync().
    // The position stays where it was.
    virtual void truncate(std::uint64_t size) = 0;
    // fstat of the open file: what was opened, whatever its name now holds.
    [[nodiscard]] virtual FileStatus status() = 0;
    // Closes the file; throws when the system reports a failure. Idempotent.
    virtual void close() = 0;
    // The path the file was opened with.
    [[nodiscard]] virtual const std::filesystem::path& path() const = 0;
    // The POSIX descriptor behind the file, or -1 for a file system that has
    // none. Valid until close().
    [[nodiscard]] virtual int descriptor() const { return -1; }
  };

  // A held exclusive lock on a lock file; released on destruction, and by the
  // system when the holding process ends.
  class Lock {
   public:
    virtual ~Lock() = default;
  };

  virtual ~FileSystem() = default;

  // Opens or creates a regular file. New files get `permissions` (before the
  // umask). Refuses a symbolic link in the last component (ELOOP); a read
  // refuses a folder (EISDIR).
  [[nodiscard]] virtual std::unique_ptr<File> open(const std::filesystem::path& path, OpenMode mode,
                                                   std::uint32_t permissions = 0600) = 0;

  // lstat (or stat when `follow`); none when nothing is at `path` (ENOENT or
  // ENOTDIR). Throws for other failures.
  [[nodiscard]] virtual std::optional<FileStatus> status(const std::filesystem::path& path, bool follow = false) = 0;
  // The names in a folder, without "." and "..", in byte order.
  [[nodiscard]] virtual std::vector<std::string> list(const std::filesystem::path& folder) = 0;

  // Creates one folder; EEXIST when the name exists.
  virtual void makeFolder(const std::filesystem::path& path, std::uint32_t permissions = 0700) = 0;
  // Removes an empty folder.
  virtual void removeFolder(const std::filesystem::path& path) = 0;
  // Makes the names in the folder durable (see the top of this file).
  virtual void syncFolder(const std::filesystem::path& path) = 0;

  // rename(2): replaces whatever file is at `to`.
  virtual void rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Renames only when nothing exists at `to` (EEXIST otherwise), atomically.
  virtual void renameExclusive(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // A second name for a file; EEXIST when `to` exists.
  virtual void link(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  // Removes a name that is not a folder.
  virtual void unlink(const std::filesystem::path& path) = 0;

  // Opens (creating when missing) a lock file and takes an exclusive lock
  // without waiting. Null when another holder has it.
  [[nodiscard]] virtual std::unique_ptr<Lock> tryLock(const std::filesystem::path& path,
                                                      std::uint32_t permissions = 0600) = 0;

  // Extended attributes (the "user." namespace), never following a final
  // symbolic link. None when the name has no such attribute; ENOTSUP where the
  // file system keeps none.
  [[nodiscard]] virtual std::optional<std::string> attribute(const std::filesystem::path& path,
                                                             const std::string& name) = 0;
  virtual void setAttribute(const std::filesystem::path& path, const std::string& name, std::string_view value) = 0;

  // Copies a regular file (never a link) to a new file made exclusively with
  // `permissions`, and syncs the copy. A partial copy is removed. The POSIX
  // file system clones or copies in the kernel where it can.
  virtual void copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                        std::uint32_t permissions = 0600);

  // ---- Built on the calls above ----

  // True when a name exists at `path` (a symbolic link counts).
  [[nodiscard]] bool exists(const std::filesystem::path& path);
  // Reads a whole regular file. ENOENT, EISDIR, ELOOP (a symbolic link),
  // EINVAL (not a regular file), EFBIG when larger than `limit`.
  [[nodiscard]] std::string readFile(const std::filesystem::path& path, std::size_t limit = SIZE_MAX);
  // Creates `path` exclusively, writes the bytes and syncs and closes the file.
  // The name is durable only after syncFolder of its folder.
  void writeNewFile(const std::filesystem::path& path, std::string_view data, std::uint32_t permissions = 0600);
  // Writes data under a temporary name in the same folder, syncs it, renames it
  // over `path` and syncs the folder: readers and a power loss see the old or
  // the new file, never a torn one. Durable on return; a failed folder sync is
  // an error. The temporary file is removed on failure.
  void writeFileAtomically(const std::filesystem::path& path, std::string_view data, std::uint32_t permissions = 0600);
  // Creates the folder and its missing parents; true when it made the last.
  // ENOTDIR when a name on the way is not a folder.
  bool makeFolders(const std::filesystem::path& path, std::uint32_t permissions = 0700);
  // Removes `path` and, for a folder, everything below it, never following a
  // symbolic link. Nothing at `path` is no error. Returns how many names went.
  std::uint64_t removeAll(const std::filesystem::path& path);
};

// The POSIX file system of this machine. Lives for the whole program.
[[nodiscard]] FileSystem& realFileSystem();

}  // namespace ravo

// ---- Direct POSIX helpers ----
// For code that works on descriptors and paths of the real disk only. Failures
// throw std::system_error carrying the errno value (generic category).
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

// Folders of the library are private to the user wherever the library lies:
// each folder these make is created 0700 (whatever the umask lets through of
// that). createPrivateDirectory gives false when something already exists at
// `path`; createPrivateDirectories makes every missing folder of the path.
// Both throw std::filesystem::filesystem_error on other failures.
[[nodiscard]] bool createPrivateDirectory(const std::filesystem::path& path);
void createPrivateDirectories(const std::filesystem::path& path);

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
