#pragma once
// File primitives of the staging area. Every file is opened close-on-exec and
// never through a symbolic link in its last component.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::attachments::internal {

// Creates `path` exclusively (mode 0644), writes the bytes, fsyncs and closes.
// Throws FileWriteError when the file cannot be created, std::system_error
// when writing, flushing or closing fails.
void writeNewFile(const std::filesystem::path& path, std::string_view data);

// Opens an existing regular file for writing (no truncation), fsyncs it and
// closes it. Throws std::system_error.
void syncExistingFile(const std::filesystem::path& path);

// Copies a regular file (never a link) to a new file created exclusively, and
// fsyncs the copy. A partial copy is removed. Throws std::system_error.
void copyRegularFile(const std::filesystem::path& from, const std::filesystem::path& to);

// Reads a small regular file as valid UTF-8; none when it is missing, not a
// regular file, a symbolic link, larger than `limit`, or not UTF-8.
[[nodiscard]] std::optional<std::string> readSmallTextFile(const std::filesystem::path& path,
                                                           std::size_t limit = 64 * 1024);

// fsync of a folder; failures are ignored (durability is best effort here).
void syncFolderQuietly(const std::filesystem::path& path) noexcept;

}  // namespace ravo::attachments::internal
