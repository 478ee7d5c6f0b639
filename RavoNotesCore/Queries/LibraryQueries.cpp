#include "RavoNotesCore/Queries/LibraryQueries.h"

#include <algorithm>
#include <unordered_map>

#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Database/ValueObservation.h"
#include "RavoNotesCore/Library/LocalizedCompare.h"
#include "RavoNotesCore/Queries/Templates.h"
#include "RavoNotesCore/Search/SearchHighlight.h"
#include "RavoNotesCore/Search/SearchParser.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Text/NoteType.h"

namespace ravo::LibraryQueries {

namespace {

// The scope's condition with the workspace's added: "(" C ") AND " W.
SQLFragment scopedPredicate(const ScopeFilter& filter, const std::optional<Workspace>& workspace) {
  if (!workspace) return filter.predicate;
  return filter.predicate.parenthesized() + SQLFragment(" AND ") + workspace->predicate("n");
}

std::vector<NoteListItem> readItems(Database& db, const SQLFragment& query) {
  std::vector<NoteListItem> items;
  db.forEach(query.sql, query.arguments, [&](const Row& row) { items.push_back(NoteListItem::fromRow(row)); });
  return items;
}

std::string lastComponent(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct Entry {
  std::string path;
  std::int64_t count = 0;
  bool isPinned = false;
  std::optional<std::string> icon;
  bool visible = false;
  bool synthesized = false;
};

void sortByName(std::vector<TagNode>& nodes) {
  std::sort(nodes.begin(), nodes.end(), [](const TagNode& a, const TagNode& b) {
    int order = localizedStandardCompare(a.name, b.name);
    if (order != 0) return order < 0;
    return a.id < b.id;  // UTF-8 byte order is code-point order
  });
}

class TreeBuilder {
 public:
  TreeBuilder(const std::unordered_map<std::string, Entry>& entries,
              const std::unordered_map<std::string, std::vector<std::string>>& children)
      : entries_(entries), children_(children) {}

  TagNode build(const std::string& key) const {
    const Entry& entry = entries_.at(key);
    TagNode node;
    node.id = key;
    node.path = entry.path;
    node.name = lastComponent(entry.path);
    node.isPinned = entry.isPinned;
    node.iconName = entry.icon;
    if (auto found = children_.find(key); found != children_.end()) {
      for (const auto& child : found->second) node.children.push_back(build(child));
    }
    sortByName(node.children);
    if (entry.synthesized) {
      for (const auto& child : node.children) node.noteCount += child.noteCount;
    } else {
      node.noteCount = entry.count;
    }
    return node;
  }

 private:
  const std::unordered_map<std::string, Entry>& entries_;
  const std::unordered_map<std::string, std::vector<std::string>>& children_;
};

}  // namespace

std::string tagKey(std::string_view path) {
  return Workspace::pathKey(path);
}

SidebarCounts counts(const std::optional<Workspace>& workspace, Date now, const Calendar& calendar, Database& db) {
  DayWindow window = dayWindow(now, calendar);
  SQLFragment t = Templates::predicate("n");
  SQLFragment query(
      "SELECT\n"
      "    COALESCE(SUM(n.location = 'notes'), 0) AS notes,\n"
      "    COALESCE(SUM(n.location = 'notes' AND (n.isPinnedGlobal\n"
      "        OR EXISTS (SELECT 1 FROM note_pin p WHERE p.noteId = n.id))), 0) AS pinned,\n"
      "    COALESCE(SUM(n.location = 'notes' AND ");
  query.append(
      "NOT EXISTS (SELECT 1 FROM note_tag t JOIN tag g ON g.id = t.tagId\n"
      "    WHERE t.noteId = n.id AND NOT (t.isDirect AND g.pathKey IN ('idea', 'log', 'ref')))");
  query.append("), 0) AS untagged,\n    COALESCE(SUM(n.location = 'notes' AND COALESCE(s.openTodos, 0) > 0 AND NOT ");
  query += t;
  query.append(
      "), 0) AS todo,\n    COALESCE(SUM(n.location = 'notes' AND n.modifiedAt >= ? AND n.modifiedAt < ? AND NOT ");
  query.arguments.emplace_back(window.start);
  query.arguments.emplace_back(window.end);
  query += t;
  query.append(
      "), 0) AS today,\n"
      "    COALESCE(SUM(n.location = 'notes' AND n.isLocked), 0) AS locked,\n"
      "    COALESCE(SUM(n.location = 'archive'), 0) AS archive,\n"
      "    COALESCE(SUM(n.location = 'trash'), 0) AS trash,\n"
      "    COALESCE(SUM(n.location = 'notes' AND n.noteType IS NULL AND NOT n.isLocked AND NOT ");
  query += t;
  query.append("), 0) AS inbox,\n    COALESCE(SUM(n.location = 'notes' AND n.noteType = 'idea' AND NOT ");
  query += t;
  query.append("), 0) AS ideas,\n    COALESCE(SUM(n.location = 'notes' AND n.noteType = 'log' AND NOT ");
  query += t;
  query.append("), 0) AS logs,\n    COALESCE(SUM(n.location = 'notes' AND n.noteType = 'reference' AND NOT ");
  query += t;
  query.append("), 0) AS refs\nFROM note n LEFT JOIN note_stats s ON s.noteId = n.id\n");
  if (workspace) query += SQLFragment("WHERE ") + workspace->predicate("n");

  std::optional<Row> row = db.fetchOne(query.sql, query.arguments);
  SidebarCounts result;
  if (!row) return result;
  result.notes = row->get<std::int64_t>("notes");
  result.pinned = row->get<std::int64_t>("pinned");
  result.untagged = row->get<std::int64_t>("untagged");
  result.todo = row->get<std::int64_t>("todo");
  result.today = row->get<std::int64_t>("today");
  result.locked = row->get<std::int64_t>("locked");
  result.archive = row->get<std::int64_t>("archive");
  result.trash = row->get<std::int64_t>("trash");
  result.inbox = row->get<std::int64_t>("inbox");
  result.ideas = row->get<std::int64_t>("ideas");
  result.logs = row->get<std::int64_t>("logs");
  result.references = row->get<std::int64_t>("refs");
  return result;
}

std::vector<TagNode> tagTree(const std::optional<Workspace>& workspace, Database& db) {
  SQLFragment query(
      "SELECT t.pathKey, t.displayPath, t.iconName, t.isPinned, COUNT(n.id) AS noteCount\n"
      "FROM tag t\n"
      "LEFT JOIN note_tag nt ON nt.tagId = t.id\n"
      "LEFT JOIN note n ON n.id = nt.noteId AND n.location = 'notes'");
  if (workspace) query += SQLFragment(" AND ") + workspace->predicate("n");
  query.append("\nGROUP BY t.id");

  std::unordered_map<std::string, Entry> entries;
  std::vector<std::string> keys;  // in row order, for a deterministic walk
  db.forEach(query.sql, query.arguments, [&](const Row& row) {
    Entry entry;
    std::string key = row.get<std::string>(0);
    entry.path = row.get<std::string>(1);
    entry.icon = row.get<std::optional<std::string>>(2);
    entry.isPinned = row.get<bool>(3);
    entry.count = row.get<std::int64_t>(4);
    if (entry.count < 1 && (!entry.isPinned || workspace)) {
      entry.visible = false;
    } else {
      entry.visible = !NoteTypes::reserved(key).has_value();
    }
    keys.push_back(key);
    entries.insert_or_assign(std::move(key), std::move(entry));
  });

  // Every shown tag reveals its ancestors, making up those without a row.
  std::vector<std::string> shown;
  for (const auto& key : keys) {
    if (entries.at(key).visible) shown.push_back(key);
  }
  for (const auto& key : shown) {
    const std::vector<std::string_view> keyParts = split(key, '/');
    const std::vector<std::string_view> pathParts = split(entries.at(key).path, '/');
    if (keyParts.size() != pathParts.size() || keyParts.size() < 2) continue;
    for (std::size_t i = 1; i < keyParts.size(); ++i) {
      std::string prefix = joined(std::span(keyParts).first(i), "/");
      auto found = entries.find(prefix);
      if (found != entries.end()) {
        found->second.visible = true;
        continue;
      }
      Entry ancestor;
      ancestor.path = joined(std::span(pathParts).first(i), "/");
      ancestor.visible = true;
      ancestor.synthesized = true;
      keys.push_back(prefix);
      entries.emplace(std::move(prefix), std::move(ancestor));
    }
  }

  std::unordered_map<std::string, std::vector<std::string>> children;
  std::vector<std::string> roots;
  for (const auto& key : keys) {
    if (!entries.at(key).visible) continue;
    std::size_t slash = key.rfind('/');
    if (slash != std::string::npos && entries.count(key.substr(0, slash)) > 0) {
      children[key.substr(0, slash)].push_back(key);
    } else {
      roots.push_back(key);
    }
  }
  TreeBuilder builder(entries, children);
  std::vector<TagNode> tree;
  tree.reserve(roots.size());
  for (const auto& root : roots) tree.push_back(builder.build(root));
  sortByName(tree);
  return tree;
}

std::vector<NoteListItem> notes(const SidebarScope& scope, NoteSort sort, const std::optional<Workspace>& workspace,
                                bool subtagNotes, Date now, const Calendar& calendar, Database& db) {
  ScopeFilter filter = scope.sqlFilter(now, calendar);
  SQLFragment predicate = scopedPredicate(filter, workspace);
  if (scope.kind() == SidebarScope::Kind::tag && !subtagNotes) {
    predicate =
        predicate.parenthesized() + SQLFragment(
                                        " AND EXISTS (SELECT 1 FROM note_tag d WHERE d.noteId = n.id AND d.isDirect\n"
                                        "    AND d.tagId = (SELECT id FROM tag WHERE pathKey = ?))",
                                        {tagKey(scope.tagPath())});
  }
  SQLFragment query = SearchCompiler::listSelect(filter.pinned);
  query.append(" LEFT JOIN note_stats s ON s.noteId = n.id\nWHERE ");
  query += predicate;
  query.append(SearchCompiler::listOrder(sort));
  return readItems(db, query);
}

std::optional<NoteListItem> item(std::string_view id, Database& db) {
  SQLFragment query = SearchCompiler::listSelect(SQLFragment("n.isPinnedGlobal"));
  query.append(
      " LEFT JOIN note_stats s ON s.noteId = n.id\n"
      "WHERE n.id = ? AND n.deletedAt IS NULL AND n.location != 'trash'",
      std::string(id));
  std::vector<NoteListItem> items = readItems(db, query);
  if (items.empty()) return std::nullopt;
  return std::move(items.front());
}

SearchResult search(std::string_view text, const SidebarScope& scope, NoteSort sort,
                    const std::optional<Workspace>& workspace, Date now, const Calendar& calendar,
                    std::string_view locale, std::optional<std::int64_t> limit, std::int64_t offset, Database& db) {
  SearchExpr expr = SearchParser::parse(text, locale);
  std::optional<SQLFragment> workspacePredicate;
  if (workspace) workspacePredicate = workspace->predicate("n");
  SearchCompiler::CompiledQuery query = SearchCompiler::compile(expr, scope.sqlFilter(now, calendar), sort,
                                                                workspacePredicate, now, calendar, limit, offset);
  SearchResult result;
  result.items = readItems(db, SQLFragment(std::move(query.sql), std::move(query.arguments)));
  result.terms = SearchCompiler::highlightTerms(expr);
  return result;
}

std::optional<std::string> lastViewedNoteId(Database& db) {
  return db.fetchValue<std::string>(
      "SELECT n.id FROM note_ui_state s JOIN note n ON n.id = s.noteId\n"
      "WHERE s.lastOpenedAt IS NOT NULL AND n.isLocked = 0 AND n.location != 'trash' AND n.deletedAt IS NULL\n"
      "ORDER BY s.lastOpenedAt DESC, n.id DESC LIMIT 1");
}

std::vector<LibraryAttachment> libraryAttachments(Database& db) {
  std::vector<LibraryAttachment> attachments;
  db.forEach(
      "SELECT a.id, a.noteId, n.title, a.filename, a.uti, a.byteSize, a.createdAt\n"
      "FROM attachment a JOIN note n ON n.id = a.noteId\n"
      "WHERE a.deletedAt IS NULL AND n.deletedAt IS NULL AND n.location != 'trash' AND n.isLocked = 0\n"
      "ORDER BY a.createdAt DESC, n.titleKey, a.filenameKey, a.id",
      {}, [&](const Row& row) {
        attachments.push_back({row.get<std::string>("id"), row.get<std::string>("noteId"),
                               row.get<std::string>("title"), row.get<std::string>("filename"),
                               row.get<std::optional<std::string>>("uti"),
                               row.get<std::optional<std::int64_t>>("byteSize"), row.get<Date>("createdAt")});
      });
  return attachments;
}

LibrarySnapshot snapshot(const SidebarScope& scope, const std::optional<Workspace>& workspace, Date now,
                         const Calendar& calendar, Database& db) {
  LibrarySnapshot result;
  result.sort = settingValue(SettingKeys::noteSort(), db);
  bool hideSubtagNotes = settingValue(SettingKeys::hideSubtagNotes(), db);
  result.items = notes(scope, result.sort, workspace, !hideSubtagNotes, now, calendar, db);
  if (settingValue(SettingKeys::hideAttachmentPreviews(), db)) {
    for (auto& listed : result.items) listed = listed.withoutAttachmentPreview();
  }
  result.tagTree = tagTree(workspace, db);
  result.counts = counts(workspace, now, calendar, db);
  result.workspaceChoices.pinned = Workspace::pinned(db);
  result.workspaceChoices.recent = Workspace::recent(db);
  result.workspaceExists = workspace ? workspace->exists(db) : true;
  return result;
}

ObservationToken observeSnapshot(const SidebarScope& scope, const std::optional<Workspace>& workspace,
                                 const AppDatabase& database, const Calendar& calendar, Clock clock,
                                 std::shared_ptr<Executor> executor, std::function<void(std::exception_ptr)> onError,
                                 std::function<void(const LibrarySnapshot&)> onChange) {
  auto fetch = [scope, workspace, calendar, clock = std::move(clock)](Database& db) {
    return snapshot(scope, workspace, clock(), calendar, db);
  };
  return ValueObservation<LibrarySnapshot>(fetch).removeDuplicates().start(
      database.pool(), std::move(executor), std::move(onChange), std::move(onError), FirstValueDelivery::immediate);
}

}  // namespace ravo::LibraryQueries
