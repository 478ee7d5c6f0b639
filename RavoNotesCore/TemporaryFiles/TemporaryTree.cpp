#include "RavoNotesCore/TemporaryFiles/TemporaryTree.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "RavoNotesCore/Support/UniqueDescriptor.h"

namespace ravo::TemporaryTree {

namespace {

constexpr int folderOpenFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

}  // namespace

std::string ListingFailure::description() const {
  return "the folder could not be listed (errno " + std::to_string(code) + ")";
}

std::vector<std::string> list(int folder) {
  const int copy = ::dup(folder);
  if (copy < 0) {
    throw ListingFailure(errno);
  }
  DIR* stream = ::fdopendir(copy);
  if (stream == nullptr) {
    const int code = errno;
    ::close(copy);
    throw ListingFailure(code);
  }
  // A duplicate shares the position: start over whatever was read before.
  ::rewinddir(stream);
  std::vector<std::string> names;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(stream);
    if (entry == nullptr) {
      const int code = errno;
      ::closedir(stream);
      if (code != 0) {
        throw ListingFailure(code);
      }
      return names;
    }
    std::string name(entry->d_name, std::strlen(entry->d_name));
    if (name != "." && name != "..") {
      names.push_back(std::move(name));
    }
  }
}

bool removeEntry(const std::string& name, int parent, const struct stat& status) {
  if (!S_ISDIR(status.st_mode)) {
    // A link goes itself; its target is never touched.
    return ::unlinkat(parent, name.c_str(), 0) == 0;
  }
  if ((status.st_mode & 0700) != 0700) {
    // Best effort: when this fails, the open or the unlinks below report it.
    (void)::fchmodat(parent, name.c_str(), (status.st_mode & 07077) | 0700, 0);
  }
  UniqueDescriptor folder(::openat(parent, name.c_str(), folderOpenFlags));
  if (!folder) {
    return false;
  }
  std::vector<std::string> children;
  try {
    children = list(folder.get());
  } catch (const ListingFailure&) {
    return false;
  }
  bool emptied = true;
  for (const auto& child : children) {
    struct stat childStatus {};
    if (::fstatat(folder.get(), child.c_str(), &childStatus, AT_SYMLINK_NOFOLLOW) != 0 ||
        !removeEntry(child, folder.get(), childStatus)) {
      emptied = false;  // go on: one failure does not keep the others
    }
  }
  return emptied && ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

std::optional<std::string> remove(const std::filesystem::path& root) {
  std::string message = "temporary files could not be removed (" + root.string() + ")";
  std::filesystem::path target = root;
  if (!target.has_filename() && target.has_parent_path() && target != target.root_path()) {
    target = target.parent_path();  // a trailing "/"
  }
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") {
    return message;
  }
  std::filesystem::path parentPath = target.parent_path();
  if (parentPath.empty()) {
    parentPath = ".";
  }
  UniqueDescriptor parent(::open(parentPath.c_str(), folderOpenFlags));
  if (!parent) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    return message;
  }
  struct stat status {};
  if (::fstatat(parent.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    return message;
  }
  if (!removeEntry(name, parent.get(), status)) {
    return message;
  }
  return std::nullopt;
}

}  // namespace ravo::TemporaryTree
