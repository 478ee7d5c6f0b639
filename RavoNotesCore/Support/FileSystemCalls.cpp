// The calls every file system shares, built on its primitives.
#include <cerrno>
#include <climits>
#include <system_error>

#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Random.h"

namespace ravo {

namespace {

[[noreturn]] void fail(int error, const std::string& what) {
  throw std::system_error(error, std::generic_category(), what);
}

}  // namespace

std::string_view FileSystem::operationName(Operation operation) {
  switch (operation) {
    case Operation::open:
      return "open";
    case Operation::read:
      return "read";
    case Operation::write:
      return "write";
    case Operation::syncFile:
      return "syncFile";
    case Operation::truncateFile:
      return "truncateFile";
    case Operation::closeFile:
      return "closeFile";
    case Operation::statusFile:
      return "statusFile";
    case Operation::status:
      return "status";
    case Operation::list:
      return "list";
    case Operation::makeFolder:
      return "makeFolder";
    case Operation::removeFolder:
      return "removeFolder";
    case Operation::syncFolder:
      return "syncFolder";
    case Operation::rename:
      return "rename";
    case Operation::renameExclusive:
      return "renameExclusive";
    case Operation::link:
      return "link";
    case Operation::unlink:
      return "unlink";
    case Operation::lock:
      return "lock";
    case Operation::getAttribute:
      return "getAttribute";
    case Operation::setAttribute:
      return "setAttribute";
  }
  return "unknown";
}

void FileSystem::copyFile(const std::filesystem::path& from, const std::filesystem::path& to,
                          std::uint32_t permissions) {
  std::unique_ptr<File> in = open(from, OpenMode::read);
  FileStatus source = in->status();
  if (!source.isRegular()) fail(source.isDirectory() ? EISDIR : EINVAL, "copy " + from.string());
  std::unique_ptr<File> out = open(to, OpenMode::createNew, permissions);
  try {
    char buffer[65536];
    for (std::size_t n; (n = in->read(buffer, sizeof buffer)) > 0;) out->write(std::string_view(buffer, n));
    out->sync();
    out->close();
  } catch (...) {
    out.reset();
    try {
      unlink(to);
    } catch (...) {
    }
    throw;
  }
}

bool FileSystem::exists(const std::filesystem::path& path) {
  return status(path).has_value();
}

std::string FileSystem::readFile(const std::filesystem::path& path, std::size_t limit) {
  std::unique_ptr<File> file = open(path, OpenMode::read);
  FileStatus info = file->status();
  if (!info.isRegular()) fail(info.isDirectory() ? EISDIR : EINVAL, "read " + path.string());
  if (info.size > limit) fail(EFBIG, "read " + path.string());
  std::string out;
  out.reserve(static_cast<std::size_t>(info.size));
  char buffer[65536];
  for (std::size_t n; (n = file->read(buffer, sizeof buffer)) > 0;) {
    if (out.size() + n > limit) fail(EFBIG, "read " + path.string());
    out.append(buffer, n);
  }
  file->close();
  return out;
}

void FileSystem::writeNewFile(const std::filesystem::path& path, std::string_view data, std::uint32_t permissions) {
  std::unique_ptr<File> file = open(path, OpenMode::createNew, permissions);
  file->write(data);
  file->sync();
  file->close();
}

void FileSystem::writeFileAtomically(const std::filesystem::path& path, std::string_view data,
                                     std::uint32_t permissions) {
  std::filesystem::path folder = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  std::filesystem::path temporary = folder / ("." + path.filename().string() + "." + systemRandom().hex(6) + ".tmp");
  try {
    writeNewFile(temporary, data, permissions);
    rename(temporary, path);
  } catch (...) {
    try {
      unlink(temporary);
    } catch (...) {
    }
    throw;
  }
  syncFolder(folder);
}

bool FileSystem::makeFolders(const std::filesystem::path& path, std::uint32_t permissions) {
  std::filesystem::path prefix;
  bool made = false;
  for (const auto& part : path) {
    if (part.empty()) continue;
    prefix /= part;
    if (part == "/" || part == "." || part == "..") continue;
    std::optional<FileStatus> info = status(prefix, true);
    if (info) {
      if (!info->isDirectory()) fail(ENOTDIR, "create folder " + prefix.string());
      made = false;
      continue;
    }
    try {
      makeFolder(prefix, permissions);
      made = true;
    } catch (const std::system_error& error) {
      // Another process may have made it meanwhile.
      if (error.code().value() != EEXIST) throw;
      info = status(prefix, true);
      if (!info || !info->isDirectory()) throw;
      made = false;
    }
  }
  return made;
}

std::uint64_t FileSystem::removeAll(const std::filesystem::path& path) {
  std::optional<FileStatus> info = status(path);
  if (!info) return 0;
  if (!info->isDirectory()) {
    unlink(path);
    return 1;
  }
  std::uint64_t removed = 0;
  for (const std::string& name : list(path)) removed += removeAll(path / name);
  removeFolder(path);
  return removed + 1;
}

}  // namespace ravo
