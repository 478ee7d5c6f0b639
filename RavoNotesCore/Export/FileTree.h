#pragma once
// An in-memory folder tree that exports build and callers write to disk.
//
// A directory node keeps its entries in the order they were added; a file
// node holds bytes. Entries live in a std::list, so a reference to a node
// stays valid while others are added. Plain values; not thread-safe.
#include <filesystem>
#include <list>
#include <string>
#include <string_view>

namespace ravo {

struct FileEntry;

struct FileNode {
  enum class Kind { directory, file };

  Kind kind = Kind::directory;
  std::string contents;          // files only
  std::list<FileEntry> entries;  // directories only

  [[nodiscard]] static FileNode directory() { return FileNode{}; }
  [[nodiscard]] static FileNode file(std::string bytes);

  [[nodiscard]] bool isDirectory() const { return kind == Kind::directory; }
  // Adds an entry and returns the added node. The name is not checked here.
  FileNode& add(std::string name, FileNode node);
  // The entry of exactly that name, or null.
  [[nodiscard]] const FileNode* child(std::string_view name) const;

  friend bool operator==(const FileNode&, const FileNode&);
};

struct FileEntry {
  std::string name;
  FileNode node;
  friend bool operator==(const FileEntry&, const FileEntry&) = default;
};

// Writes the directory node's entries into `folder` (created when missing).
// Every entry name must be one path component (not empty, ".", ".." or
// holding "/" or NUL, at most 255 bytes) and every path must stay inside
// `folder`; an existing entry is never followed when it is a symbolic link.
// Files are written under a temporary name, flushed and renamed. Throws
// ExportError::invalidFileName for a bad name, std::filesystem::filesystem_error
// or FileWriteError for failures of the file system; what was written stays.
void writeFileTree(const FileNode& directory, const std::filesystem::path& folder);

}  // namespace ravo
