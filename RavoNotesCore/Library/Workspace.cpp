#include "RavoNotesCore/Library/Workspace.h"

#include <algorithm>

#include "RavoNotesCore/Library/LocalizedCompare.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

bool isKeyOrBelow(std::string_view candidate, std::string_view key) {
  if (candidate == key) return true;
  return candidate.size() > key.size() && candidate.substr(0, key.size()) == key && candidate[key.size()] == '/';
}

}  // namespace

Workspace::Workspace(std::string path) : path_(std::move(path)), key_(pathKey(path_)) {}

std::string Workspace::pathKey(std::string_view tagPath) {
  return CanonicalKey::make(TagScanner::normalizedPath(tagPath));
}

bool Workspace::includes(std::string_view tagPath) const {
  return isKeyOrBelow(pathKey(tagPath), key_);
}

SQLFragment Workspace::predicate(std::string_view noteAlias) const {
  return SQLFragment("EXISTS (SELECT 1 FROM note_tag ws_nt WHERE ws_nt.noteId = " + std::string(noteAlias) +
                         ".id\n    AND ws_nt.tagId = (SELECT id FROM tag WHERE pathKey = ?))",
                     {key_});
}

bool Workspace::contains(std::string_view noteId, Database& db) const {
  SQLFragment condition = predicate("n");
  StatementArguments arguments = condition.arguments;
  arguments.emplace_back(noteId);
  return db.fetchValue<bool>("SELECT " + condition.sql + " FROM note n WHERE n.id = ?", arguments).value_or(false);
}

bool Workspace::exists(Database& db) const {
  return db.fetchValue<bool>("SELECT EXISTS (SELECT 1 FROM tag WHERE pathKey = ?)", {key_}).value_or(false);
}

std::vector<Workspace> Workspace::pinned(Database& db) {
  std::vector<std::string> paths =
      db.fetchValues<std::string>("SELECT displayPath FROM tag WHERE isPinned AND instr(pathKey, '/') = 0");
  std::stable_sort(paths.begin(), paths.end(),
                   [](const std::string& a, const std::string& b) { return localizedStandardCompare(a, b) < 0; });
  std::vector<Workspace> workspaces;
  workspaces.reserve(paths.size());
  for (std::string& path : paths) workspaces.emplace_back(std::move(path));
  return workspaces;
}

std::vector<Workspace> Workspace::recent(Database& db) {
  std::vector<std::string> paths = db.fetchValues<std::string>(
      "SELECT w.displayPath FROM workspace w\n"
      "WHERE EXISTS (SELECT 1 FROM tag t WHERE t.pathKey = w.pathKey)\n"
      "ORDER BY w.lastUsedAt DESC, w.pathKey\n"
      "LIMIT ?",
      {recentLimit});
  std::vector<Workspace> workspaces;
  workspaces.reserve(paths.size());
  for (std::string& path : paths) workspaces.emplace_back(std::move(path));
  return workspaces;
}

std::vector<Workspace::RecentRow> Workspace::rows(const std::vector<std::string>& keys, Database& db) {
  std::vector<RecentRow> rows;
  db.forEach("SELECT pathKey, displayPath, lastUsedAt FROM workspace ORDER BY pathKey", {}, [&](const Row& row) {
    std::string key = row.get<std::string>(0);
    bool wanted = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return isKeyOrBelow(key, k); });
    if (wanted) rows.push_back(RecentRow{std::move(key), row.get<std::string>(1), row.get<Date>(2)});
  });
  return rows;
}

void Workspace::recordUse(const Workspace& workspace, Date now, Database& db) {
  db.execute(
      "INSERT INTO workspace (pathKey, displayPath, lastUsedAt) VALUES (?, ?, ?)\n"
      "ON CONFLICT(pathKey) DO UPDATE SET displayPath = excluded.displayPath, lastUsedAt = excluded.lastUsedAt",
      {workspace.key(), workspace.path(), now});
  db.execute(
      "DELETE FROM workspace WHERE (\n"
      "    SELECT COUNT(*) FROM workspace w\n"
      "    WHERE EXISTS (SELECT 1 FROM tag t WHERE t.pathKey = w.pathKey)\n"
      "      AND (w.lastUsedAt > workspace.lastUsedAt\n"
      "           OR (w.lastUsedAt = workspace.lastUsedAt AND w.pathKey < workspace.pathKey))\n"
      ") >= ?",
      {recentLimit});
}

}  // namespace ravo
