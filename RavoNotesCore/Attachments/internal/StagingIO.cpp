#include "RavoNotesCore/Attachments/internal/StagingIO.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "RavoNotesCore/Attachments/FileWriteError.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::attachments::internal {

namespace {

void closeChecked(fs::UniqueFd& fd, const std::filesystem::path& path) {
  int raw = fd.release();
  if (::close(raw) != 0 && errno != EINTR) fs::throwErrno(errno, "close " + path.string());
}

// Copies the bytes of `in` to `out`, preferring a clone, then an in-kernel copy.
void copyContents(int in, int out, const std::filesystem::path& from) {
  if (::ioctl(out, FICLONE, in) == 0) return;
  for (;;) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
    if (n > 0) continue;
    if (n == 0) return;
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) break;
    fs::throwErrno(errno, "copy " + from.string());
  }
  // copy_file_range refused before copying anything: plain reads and writes.
  if (::lseek(in, 0, SEEK_SET) < 0 || ::lseek(out, 0, SEEK_SET) < 0 || ::ftruncate(out, 0) != 0) {
    fs::throwErrno(errno, "copy " + from.string());
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      fs::throwErrno(errno, "read " + from.string());
    }
    if (n == 0) return;
    fs::writeAll(out, std::string_view(buffer, static_cast<std::size_t>(n)), from);
  }
}

}  // namespace

void writeNewFile(const std::filesystem::path& path, std::string_view data) {
  fs::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!fd) throw FileWriteError(path, errno);
  fs::writeAll(fd.get(), data, path);
  fs::fsyncDescriptor(fd.get(), path);
  closeChecked(fd, path);
}

void syncExistingFile(const std::filesystem::path& path) {
  fs::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) fs::throwErrno(errno, "open " + path.string());
  fs::fsyncDescriptor(fd.get(), path);
  closeChecked(fd, path);
}

void copyRegularFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  fs::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!in) fs::throwErrno(errno, "open " + from.string());
  struct stat info {};
  if (::fstat(in.get(), &info) != 0) fs::throwErrno(errno, "stat " + from.string());
  if (!S_ISREG(info.st_mode)) fs::throwErrno(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "copy " + from.string());
  fs::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!out) fs::throwErrno(errno, "create " + to.string());
  try {
    copyContents(in.get(), out.get(), from);
    fs::fsyncDescriptor(out.get(), to);
    closeChecked(out, to);
  } catch (...) {
    ::unlink(to.c_str());
    throw;
  }
}

std::optional<std::string> readSmallTextFile(const std::filesystem::path& path, std::size_t limit) {
  fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > limit) return std::nullopt;
  }
  if (!unicode::isValidUtf8(text)) return std::nullopt;
  return text;
}

void syncFolderQuietly(const std::filesystem::path& path) noexcept {
  try {
    fs::fsyncDirectory(path);
  } catch (...) {
  }
}

}  // namespace ravo::attachments::internal
