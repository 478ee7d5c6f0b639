#include "RavoNotesCore/Attachments/internal/StagingIO.h"

#include <cerrno>
#include <system_error>
#include <vector>

#include "RavoNotesCore/Attachments/FileWriteError.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::attachments::internal {

void writeNewFile(FileSystem& fileSystem, const std::filesystem::path& path, std::string_view data) {
  std::unique_ptr<FileSystem::File> file;
  try {
    file = fileSystem.open(path, FileSystem::OpenMode::createNew, 0600);
  } catch (const std::system_error& error) {
    throw FileWriteError(path, error.code().value());
  }
  file->write(data);
  file->sync();
  file->close();
}

void syncExistingFile(FileSystem& fileSystem, const std::filesystem::path& path) {
  std::unique_ptr<FileSystem::File> file = fileSystem.open(path, FileSystem::OpenMode::writeExisting);
  file->sync();
  file->close();
}

std::optional<std::string> readSmallTextFile(FileSystem& fileSystem, const std::filesystem::path& path,
                                             std::size_t limit) {
  std::string text;
  try {
    text = fileSystem.readFile(path, limit);
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  if (!unicode::isValidUtf8(text)) return std::nullopt;
  return text;
}

std::vector<std::string> listFolder(FileSystem& fileSystem, const std::filesystem::path& folder) {
  try {
    return fileSystem.list(folder);
  } catch (const std::system_error& error) {
    if (error.code().value() == ENOENT) return {};
    throw;
  }
}

bool isRegularFile(FileSystem& fileSystem, const std::filesystem::path& path) {
  std::optional<FileStatus> status = fileSystem.status(path);
  return status && status->isRegular();
}

void makeDurableFolders(FileSystem& fileSystem, const std::filesystem::path& path) {
  std::vector<std::filesystem::path> missing;
  std::filesystem::path start = path.lexically_normal();
  if (!start.has_filename()) start = start.parent_path();  // a trailing separator
  for (std::filesystem::path at = start; !at.empty() && !fileSystem.exists(at); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    try {
      fileSystem.makeFolder(*it, 0700);
    } catch (const std::system_error& error) {
      if (error.code().value() != EEXIST) throw;  // made meanwhile by another process
    }
    std::filesystem::path parent = it->parent_path();
    fileSystem.syncFolder(parent.empty() ? std::filesystem::path(".") : parent);
  }
}

void syncFolderQuietly(FileSystem& fileSystem, const std::filesystem::path& path) noexcept {
  try {
    fileSystem.syncFolder(path);
  } catch (...) {
  }
}

}  // namespace ravo::attachments::internal
