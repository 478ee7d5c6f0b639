#pragma once
// Removing temporary trees without ever following a symbolic link.
//
// Importers unpack archives and stage files in folders of their own and hand
// each one to TemporaryTree::remove when the run ends, whatever its outcome. A
// link planted in an unpacked archive can never make the removal touch
// anything outside the tree: every step works relative to a folder descriptor
// opened with O_NOFOLLOW, and a folder swapped for a link while the removal
// runs is not entered (that entry is reported as not removed).
//
// Names are kept as the bytes the directory holds, so a name that is not
// UTF-8 is removed like any other.
//
// Stateless; every call runs on the caller's thread.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Support/Error.h"

namespace ravo::TemporaryTree {

// A directory could not be read; `code` is the errno of the failing call.
class ListingFailure : public Error {
 public:
  explicit ListingFailure(int code) : code(code) {}
  // "the folder could not be listed (errno N)"
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const ListingFailure& a, const ListingFailure& b) { return a.code == b.code; }
  int code;
};

// Removes the file, link or folder tree at `root`. Returns none when it is
// gone or never existed (nor its parent folder), else the one-line message
// "temporary files could not be removed (<path>)". Whatever can be removed is,
// even when a part cannot: a failure leaves that part and its ancestors only.
// A root whose parent path ends in a symbolic link is not touched (message).
// Folders the owner cannot enter are opened up (owner rwx) first. Never throws.
[[nodiscard]] std::optional<std::string> remove(const std::filesystem::path& root);

// The names in the directory open at `folder`, in the order it yields them,
// without "." and "..", each the exact bytes of the name. The caller's
// descriptor stays open, but its read position is shared and moves.
// Throws ListingFailure.
[[nodiscard]] std::vector<std::string> list(int folder);

// Removes `name` in the folder open at `parent`, given its lstat status; true
// when it and everything under it is gone.
[[nodiscard]] bool removeEntry(const std::string& name, int parent, const struct stat& status);

}  // namespace ravo::TemporaryTree
