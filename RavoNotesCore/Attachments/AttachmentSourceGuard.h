#pragma once
// A check that an attachment addition is still based on what its caller saw.
//
// Some additions derive from a source attachment the note already has (an
// edited picture, a converted document). The guard describes that source as
// the caller saw it and refuses the addition with Failure::changed unless the
// note is still at the revision the caller saw, is still an ordinary writable
// note, and the source file still holds exactly the content the caller saw.
// Every refusal is the same error: callers learn only that the source changed.
//
// The guard is a plain value; its checks are pure. readSource blocks on file
// input and belongs off the main thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

struct Note;

// The operation was cancelled by its caller.
class CancellationError : public Error {
 public:
  [[nodiscard]] std::string description() const override { return "The operation was cancelled."; }
};

struct AttachmentSourceGuard {
  class Failure : public Error {
   public:
    enum class Kind { changed };
    explicit Failure(Kind kind = Kind::changed) : kind(kind) {}
    [[nodiscard]] std::string description() const override { return "The attachment's source changed."; }
    Kind kind;
    friend bool operator==(const Failure& a, const Failure& b) { return a.kind == b.kind; }
  };

  static constexpr std::int64_t maximumAllowedBytes = 67'108'864;  // 64 MiB
  static constexpr std::size_t readChunkBytes = 65'536;

  std::string filename;           // the source attachment's name in the note
  std::string plaintextSHA256;    // 64 lower-case hex digits of the (decrypted) content
  std::int64_t maximumBytes = 0;  // 0 ... maximumAllowedBytes
  std::int64_t expectedNoteRevision = 0;

  friend bool operator==(const AttachmentSourceGuard&, const AttachmentSourceGuard&) = default;

  // Throws Failure::changed unless the note is at the expected revision, not
  // read-only, not deleted, in the notes location, and maximumBytes is in
  // range; then AttachmentFiles::FileError::invalidFilename for a bad name.
  void validate(const Note& note) const;

  // Throws Failure::changed when the bytes are more than maximumBytes or their
  // SHA-256 is not exactly plaintextSHA256 (case-sensitive).
  void verify(std::string_view bytes) const;

  // Reads a source file with a size bound and identity checks: the bytes come
  // from one regular file (never a symbolic link) that was neither replaced,
  // grown nor changed while it was read, and the path still names it at the
  // end. Throws Failure::changed for any of these, CancellationError when
  // `stop` is requested between chunks, std::system_error for a read error.
  [[nodiscard]] static std::string readSource(const std::filesystem::path& path, std::int64_t maximumBytes,
                                              std::stop_token stop = {});
};

namespace attachments::internal {
// readSource with a hook run after each chunk (tests change the file there).
[[nodiscard]] std::string readSource(const std::filesystem::path& path, std::int64_t maximumBytes, std::stop_token stop,
                                     const std::function<void()>& afterChunk);
}  // namespace attachments::internal

}  // namespace ravo
