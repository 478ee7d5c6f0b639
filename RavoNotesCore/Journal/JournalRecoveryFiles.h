#pragma once
// Small helpers that every reader of the journal folder at recovery time
// shares: the identity of a regular file, the suffixes recovery accepts, a
// bounded read of a regular file, the replay of a plain pair, and the digest
// recovery markers record for journal content.
//
// All are stateless and may be called from any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class SymmetricKey;

namespace JournalRecoveryFiles {

// What recovery and quarantine compare to find a file unchanged. No content
// digest is taken.
struct FileIdentity {
  std::int64_t device = 0;
  std::int64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t seconds = 0;
  std::int64_t nanos = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The largest journal, base or marker file recovery reads (64 MiB).
inline constexpr std::uint64_t maximumFileSize = 67'108'864;

// The identity of a regular file, without following a symbolic link; none
// when nothing is there or it is not a regular file. Throws std::system_error
// for other failures.
[[nodiscard]] std::optional<FileIdentity> regularFileIdentity(FileSystem& fs, const std::filesystem::path& path);

// True for "", ".unreplayed" and ".unreplayed.<n>" where n is a decimal
// integer that fits in 64 signed bits (optional sign).
[[nodiscard]] bool isUnreplayedJournalSuffix(std::string_view suffix);

// The bytes of a regular file of at most maximumFileSize bytes. The file is
// opened without following a link and checked on the open descriptor, so a
// swap for a link between check and read is impossible.
struct FileData {
  enum class Failure { notRegular, tooLarge };
  std::optional<std::string> bytes;
  Failure failure = Failure::notRegular;  // when bytes is none
};
// Missing, a link, a folder or another kind of entry: notRegular; larger
// than the maximum: tooLarge. Other read failures throw std::system_error.
[[nodiscard]] FileData regularFileData(FileSystem& fs, const std::filesystem::path& path);

// The text a plain pair gives: the base text with every entry applied in
// order. None when the journal is empty or torn at the end, a line is empty
// or not a version-1 entry, the base is not a version-1 plain base, or a
// change does not apply. Never throws.
[[nodiscard]] std::optional<std::string> replayPlainJournal(std::string_view baseBytes, std::string_view journalBytes);

// Without a key, SHA-256 of the bytes; with one, HMAC-SHA-256 under a key
// derived by HKDF-SHA-256 from the notes key with `salt` and `info`.
[[nodiscard]] std::array<std::uint8_t, 32> journalFileDigest(std::string_view bytes, std::string_view salt,
                                                             std::string_view info, const SymmetricKey* key);

}  // namespace JournalRecoveryFiles
}  // namespace ravo
