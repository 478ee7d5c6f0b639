#include "RavoNotesCore/Export/FileTree.h"

#include <system_error>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Export/ExportError.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

FileNode FileNode::file(std::string bytes) {
  FileNode node;
  node.kind = Kind::file;
  node.contents = std::move(bytes);
  return node;
}

FileNode& FileNode::add(std::string name, FileNode node) {
  entries.push_back(FileEntry{std::move(name), std::move(node)});
  return entries.back().node;
}

const FileNode* FileNode::child(std::string_view name) const {
  for (const auto& entry : entries) {
    if (entry.name == name) return &entry.node;
  }
  return nullptr;
}

bool operator==(const FileNode& a, const FileNode& b) {
  return a.kind == b.kind && a.contents == b.contents && a.entries == b.entries;
}

namespace {

// The entry's path, refused unless it is one component that stays inside folder.
std::filesystem::path entryPath(const std::filesystem::path& folder, const std::string& name) {
  try {
    AttachmentFiles::validateFilename(name);
  } catch (const AttachmentFiles::FileError&) {
    throw ExportError(ExportError::Kind::invalidFileName, name);
  }
  std::filesystem::path path = folder / name;
  if (path.parent_path() != folder || path.filename() != name) {
    throw ExportError(ExportError::Kind::invalidFileName, name);
  }
  return path;
}

void writeInto(const FileNode& directory, const std::filesystem::path& folder) {
  for (const auto& entry : directory.entries) {
    std::filesystem::path path = entryPath(folder, entry.name);
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path))) {
      throw ExportError(ExportError::Kind::unsupportedFile, entry.name);
    }
    if (entry.node.isDirectory()) {
      std::filesystem::create_directory(path);
      writeInto(entry.node, path);
    } else {
      fs::writeFileAtomically(path, entry.node.contents);
    }
  }
}

}  // namespace

void writeFileTree(const FileNode& directory, const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  writeInto(directory, folder);
}

}  // namespace ravo
