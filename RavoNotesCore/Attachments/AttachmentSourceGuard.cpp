#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

namespace {

[[noreturn]] void refuse() {
  throw AttachmentSourceGuard::Failure(AttachmentSourceGuard::Failure::Kind::changed);
}

bool sameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

void AttachmentSourceGuard::validate(const Note& note) const {
  if (note.revision != expectedNoteRevision || note.isReadOnly || note.deletedAt ||
      note.location != NoteLocation::notes || maximumBytes < 0 || maximumBytes > maximumAllowedBytes) {
    refuse();
  }
  AttachmentFiles::validateFilename(filename);
}

void AttachmentSourceGuard::verify(std::string_view bytes) const {
  if (static_cast<std::int64_t>(bytes.size()) > maximumBytes) refuse();
  if (crypto::sha256Hex(bytes) != plaintextSHA256) refuse();
}

std::string AttachmentSourceGuard::readSource(const std::filesystem::path& path, std::int64_t maximumBytes,
                                              std::stop_token stop) {
  return attachments::internal::readSource(path, maximumBytes, std::move(stop), nullptr);
}

std::string attachments::internal::readSource(const std::filesystem::path& path, std::int64_t maximumBytes,
                                              std::stop_token stop, const std::function<void()>& afterChunk) {
  if (maximumBytes < 0 || maximumBytes > AttachmentSourceGuard::maximumAllowedBytes) refuse();
  fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) refuse();
  struct stat before {};
  if (::fstat(fd.get(), &before) != 0 || !S_ISREG(before.st_mode) || before.st_size > maximumBytes) refuse();

  // Never ask for more than one byte past the bound in total, so a file that
  // grows cannot make this allocate without limit.
  const auto limit = static_cast<std::size_t>(maximumBytes) + 1;
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(before.st_size));
  std::string chunk(AttachmentSourceGuard::readChunkBytes, '\0');
  for (;;) {
    std::size_t want = std::min(AttachmentSourceGuard::readChunkBytes, limit - bytes.size());
    ssize_t n = ::read(fd.get(), chunk.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      fs::throwErrno(errno, "read " + path.string());
    }
    if (n == 0) break;
    if (stop.stop_requested()) throw CancellationError();
    if (bytes.size() + static_cast<std::size_t>(n) > static_cast<std::size_t>(maximumBytes)) refuse();
    bytes.append(chunk.data(), static_cast<std::size_t>(n));
    if (afterChunk) afterChunk();
  }

  struct stat after {};
  struct stat atPath {};
  if (::fstat(fd.get(), &after) != 0 || ::lstat(path.c_str(), &atPath) != 0) refuse();
  const auto count = static_cast<off_t>(bytes.size());
  bool unchanged = before.st_size == count && after.st_size == count && before.st_dev == after.st_dev &&
                   before.st_ino == after.st_ino && before.st_dev == atPath.st_dev && before.st_ino == atPath.st_ino &&
                   sameTime(before.st_mtim, after.st_mtim) && sameTime(before.st_ctim, after.st_ctim);
  if (!unchanged) refuse();
  return bytes;
}

}  // namespace ravo
