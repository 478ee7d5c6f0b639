#pragma once
// What the variant recovery's building, saving and retiring steps share:
// file steps mapped to the recovery's errors, the source digest, and the
// recovery of one note with an optional pending confirmation.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Recovery/JournalVariantRecovery.h"

namespace ravo::JournalVariantRecovery::detail {

[[noreturn]] void fail(Failure::Kind kind);

// The digest recorded for a source file (32 bytes).
[[nodiscard]] std::vector<std::uint8_t> sourceDigest(std::string_view bytes, std::string_view noteId,
                                                     const SymmetricKey* key);

// lstat: true when any entry is at `path`; unavailable when that cannot be told.
[[nodiscard]] bool entryExists(FileSystem& fs, const std::filesystem::path& path);
// fsync of the folder; unavailable on failure.
void flushFolder(FileSystem& fs, const std::filesystem::path& folder);
// Atomic write, file synced, folder synced; durable on return.
void writeMarkerDurably(FileSystem& fs, const std::filesystem::path& path, std::string_view bytes);
// Unlink (errors pass through), then the folder synced.
void removeMarker(FileSystem& fs, const std::filesystem::path& path);

// A note id + ".jsonl" or ".base" + a non-empty set-aside suffix.
[[nodiscard]] bool isSetAsideName(std::string_view name, std::string_view noteId);

enum class Mode { plain, movedAside, aborted };

struct Pending {
  Marker marker;
  std::string bytes;  // the marker file as read
};

// Builds the pairings and saves them as variant notes in one write.
[[nodiscard]] Result recoverVariants(std::string_view noteId, const NoteStore& store, const LockedNoteAccess* access,
                                     Mode mode, const Pending* pending, FileSystem& fs);

}  // namespace ravo::JournalVariantRecovery::detail
