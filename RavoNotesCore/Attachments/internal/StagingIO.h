#pragma once
// File primitives of the staging area, on the library's file system. Files
// are never opened through a symbolic link in their last component.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo::attachments::internal {

// Creates `path` exclusively (mode 0600), writes the bytes, syncs and closes.
// Throws FileWriteError when the file cannot be created, std::system_error
// when writing, flushing or closing fails.
void writeNewFile(FileSystem& fileSystem, const std::filesystem::path& path, std::string_view data);

// Opens an existing regular file for writing (no truncation), syncs it and
// closes it. Throws std::system_error.
void syncExistingFile(FileSystem& fileSystem, const std::filesystem::path& path);

// Reads a small regular file as valid UTF-8; none when it is missing, not a
// regular file, a symbolic link, larger than `limit`, not UTF-8 or unreadable.
[[nodiscard]] std::optional<std::string> readSmallTextFile(FileSystem& fileSystem, const std::filesystem::path& path,
                                                           std::size_t limit = 64 * 1024);

// The names in a folder; none when it is missing. Throws std::system_error
// for any other failure, so that a folder that cannot be read is never taken
// for an empty one.
[[nodiscard]] std::vector<std::string> listFolder(FileSystem& fileSystem, const std::filesystem::path& folder);

// True when `path` is a regular file (not a link). Throws std::system_error
// when it cannot tell.
[[nodiscard]] bool isRegularFile(FileSystem& fileSystem, const std::filesystem::path& path);

// Creates the folder and its missing parents, syncing the folder that holds
// each one it creates, so the whole path survives a power loss.
void makeDurableFolders(FileSystem& fileSystem, const std::filesystem::path& path);

// Syncs a folder; failures are ignored, for callers whose durability does not
// depend on it.
void syncFolderQuietly(FileSystem& fileSystem, const std::filesystem::path& path) noexcept;

}  // namespace ravo::attachments::internal
