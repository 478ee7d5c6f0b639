#pragma once
// A workspace narrows the library to one tag and everything below it: while
// the user works in "Work", lists, counts, search and quick open show only
// notes tagged Work or a tag under it (Work/Plans, Work/Plans/2025, ...).
//
// Workspace is a plain value; two are equal when their keys are equal (the
// path as typed takes no part). The database functions run inside an access
// the caller holds, only read, and pass database errors on unchanged, except
// recordUse(), which writes and belongs inside the caller's one write.
//
// Table `workspace` keeps one row per entered workspace (keyed by path key),
// pruned to the five most recent rows whose tag exists at every recording.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/SQLFragment.h"

namespace ravo {

class Workspace {
 public:
  static constexpr std::int64_t recentLimit = 5;

  // One row of table `workspace`.
  struct RecentRow {
    std::string key;  // pathKey
    std::string displayPath;
    Date lastUsedAt;
    friend bool operator==(const RecentRow&, const RecentRow&) = default;
  };

  // `path` is kept as given; the key is its path key.
  explicit Workspace(std::string path);

  [[nodiscard]] const std::string& path() const { return path_; }
  [[nodiscard]] const std::string& key() const { return key_; }

  // The path key of a tag path: normalised like a tag path (components
  // trimmed, inner whitespace one space, empty ones dropped), then NFC, case
  // folded without a locale, NFC again. Equals `tag.pathKey`.
  [[nodiscard]] static std::string pathKey(std::string_view tagPath);

  // Whether the tag path is the workspace's tag or lies below it.
  [[nodiscard]] bool includes(std::string_view tagPath) const;

  // The condition that keeps a query to the workspace's notes, for the note
  // table aliased `noteAlias`, with its one argument (the key).
  [[nodiscard]] SQLFragment predicate(std::string_view noteAlias) const;

  // Whether the note (any location) belongs to the workspace; false for an unknown id.
  [[nodiscard]] bool contains(std::string_view noteId, Database& db) const;
  // Whether the workspace's tag exists.
  [[nodiscard]] bool exists(Database& db) const;
  // The pinned top-level tags, in the order file managers list names.
  [[nodiscard]] static std::vector<Workspace> pinned(Database& db);
  // Up to five recently used workspaces whose tag still exists, latest first.
  [[nodiscard]] static std::vector<Workspace> recent(Database& db);
  // The rows whose key is one of `keys` or lies below one, ordered by key.
  [[nodiscard]] static std::vector<RecentRow> rows(const std::vector<std::string>& keys, Database& db);

  // Records a use at `now` (a later use always overwrites the time and the
  // display path) and prunes the table. Run it inside the note store's write,
  // which rolls back on an error and posts the change notification after
  // the commit.
  static void recordUse(const Workspace& workspace, Date now, Database& db);

  friend bool operator==(const Workspace& a, const Workspace& b) { return a.key_ == b.key_; }

 private:
  std::string path_;
  std::string key_;
};

// The workspaces offered to the user.
struct WorkspaceChoices {
  std::vector<Workspace> pinned;
  std::vector<Workspace> recent;
  friend bool operator==(const WorkspaceChoices&, const WorkspaceChoices&) = default;
};

}  // namespace ravo

template <>
struct std::hash<ravo::Workspace> {
  std::size_t operator()(const ravo::Workspace& workspace) const noexcept {
    return std::hash<std::string>{}(workspace.key());
  }
};
