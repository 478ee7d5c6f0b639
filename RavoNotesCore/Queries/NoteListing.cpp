#include "RavoNotesCore/Queries/NoteListing.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Search/SearchMatchCounter.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

// SQLite allows far more, but batches keep each statement small.
constexpr std::size_t statisticsBatchSize = 800;

std::string_view column(ListingOrderKey::Column column) {
  switch (column) {
    case ListingOrderKey::Column::pinned:
      return "n.isPinnedGlobal";
    case ListingOrderKey::Column::modified:
      return "n.modifiedAt";
    case ListingOrderKey::Column::created:
      return "n.createdAt";
    case ListingOrderKey::Column::title:
      return "n.titleKey";
    case ListingOrderKey::Column::scopePinned:
      return "isPinned";
  }
  return "n.modifiedAt";
}

// The text is read when it is printed, parsed for attachments, or searched
// for the match counts; tags come from the index.
bool readsText(const ListingFields& fields, bool counting) {
  return fields.text || fields.attachments || counting;
}

// The FROM and WHERE of the listing, shared by the page and the count.
SQLFragment fromWhere(const NoteListingRequest& request) {
  std::optional<SearchFilter> filter;
  if (request.search)
    filter = SearchCompiler::filter(request.search->expression, request.search->now, request.search->calendar);
  SQLFragment sql("FROM note n ");
  // Scope conditions and list rows read the statistics as "s"; the search's
  // joins bring them along.
  sql.append(filter ? filter->joins + " " : std::string("LEFT JOIN note_stats s ON s.noteId = n.id "));
  sql.append("WHERE n.deletedAt IS NULL");
  if (request.location) sql.append(" AND n.location = ?", std::string(rawValue(*request.location)));
  if (request.tagKey) {
    sql.append(" AND n.id IN (SELECT nt.noteId FROM note_tag nt JOIN tag t ON t.id = nt.tagId WHERE t.pathKey = ?)",
               *request.tagKey);
  }
  sql.append(" AND ");
  sql += request.scope.parenthesized();
  if (filter) {
    sql.append(" AND ");
    sql += SQLFragment(filter->predicate, filter->arguments).parenthesized();
  }
  return sql;
}

std::unordered_map<std::string, std::vector<std::string>> loadPinTags(Database& db) {
  std::unordered_map<std::string, std::vector<std::string>> pins;
  db.forEach(
      "SELECT p.noteId, t.displayPath FROM note_pin p JOIN tag t ON t.id = p.tagId\nORDER BY t.pathKey, t.displayPath",
      {}, [&](const Row& row) { pins[row.get<std::string>(0)].push_back(row.get<std::string>(1)); });
  return pins;
}

// Display paths in code-point order of their canonical forms.
void sortTags(std::vector<std::string>& tags) {
  std::vector<std::pair<std::string, std::string>> keyed;
  keyed.reserve(tags.size());
  for (std::string& tag : tags) keyed.emplace_back(unicode::nfc(tag), std::move(tag));
  std::sort(keyed.begin(), keyed.end());
  tags.clear();
  for (auto& [key, tag] : keyed) tags.push_back(std::move(tag));
}

// Runs `sql` + "(?,?,...)" once per batch of keys.
void forEachBatch(const std::vector<DatabaseValue>& keys, const std::string& sql,
                  const std::function<void(const Row&)>& body, Database& db) {
  for (std::size_t first = 0; first < keys.size(); first += statisticsBatchSize) {
    const std::size_t last = std::min(keys.size(), first + statisticsBatchSize);
    std::string statement = sql + "(";
    StatementArguments arguments(keys.begin() + static_cast<std::ptrdiff_t>(first),
                                 keys.begin() + static_cast<std::ptrdiff_t>(last));
    for (std::size_t i = first; i < last; ++i) statement += i == first ? "?" : ",?";
    db.forEach(statement + ")", arguments, body);
  }
}

// Runs `sql` + "(?,?,...)" once per batch of the rows' note ids.
void forEachBatch(const std::vector<NoteListingRow>& rows, const std::string& sql,
                  const std::function<void(const Row&)>& body, Database& db) {
  // The ids of one batch at a time, so a long listing's ids are not copied whole.
  std::vector<DatabaseValue> ids;
  for (std::size_t first = 0; first < rows.size(); first += statisticsBatchSize) {
    const std::size_t last = std::min(rows.size(), first + statisticsBatchSize);
    ids.clear();
    for (std::size_t i = first; i < last; ++i) ids.emplace_back(rows[i].id);
    forEachBatch(ids, sql, body, db);
  }
}

// Calls `body(i, text)` with the stored text of the note with row id
// rowIDs[i] (empty when there is none), for every i, one batch at a time, so
// only one batch of texts is held at once. The page query sorts only row
// ids, so no text is carried through the sort or read for a note outside
// the page.
void forEachText(const std::vector<DatabaseValue>& rowIDs,
                 const std::function<void(std::size_t, const std::string&)>& body, Database& db) {
  for (std::size_t first = 0; first < rowIDs.size(); first += statisticsBatchSize) {
    const std::size_t last = std::min(rowIDs.size(), first + statisticsBatchSize);
    std::unordered_map<std::int64_t, std::size_t> positions;
    std::string statement = "SELECT rowid, text FROM note WHERE rowid IN (";
    for (std::size_t i = first; i < last; ++i) {
      positions.emplace(*rowIDs[i].integer(), i);
      statement += i == first ? "?" : ",?";
    }
    std::vector<bool> seen(last - first, false);
    StatementArguments arguments(rowIDs.begin() + static_cast<std::ptrdiff_t>(first),
                                 rowIDs.begin() + static_cast<std::ptrdiff_t>(last));
    db.forEach(statement + ")", arguments, [&](const Row& row) {
      auto found = positions.find(row.get<std::int64_t>(0));
      if (found == positions.end() || seen[found->second - first]) return;
      seen[found->second - first] = true;
      body(found->second, row.get<std::string>(1));
    });
    for (std::size_t i = first; i < last; ++i) {
      if (!seen[i - first]) body(i, std::string());
    }
  }
}

// The tags of unlocked rows from the note-to-tag links the indexer keeps for
// every tag of a text and each of its ancestors, which are exactly the tags
// parsing the text would give.
void loadIndexedTags(std::vector<NoteListingRow>& rows, Database& db) {
  std::unordered_map<std::string, std::vector<std::string>> tags;
  forEachBatch(
      rows, "SELECT nt.noteId, t.displayPath FROM note_tag nt JOIN tag t ON t.id = nt.tagId WHERE nt.noteId IN ",
      [&](const Row& row) { tags[row.get<std::string>(0)].push_back(row.get<std::string>(1)); }, db);
  for (NoteListingRow& row : rows) {
    auto found = tags.find(row.id);
    if (row.isLocked || found == tags.end()) continue;
    row.tags = std::move(found->second);
    sortTags(row.tags);
  }
}

std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> loadTodoCounts(
    const std::vector<NoteListingRow>& rows, Database& db) {
  std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> counts;
  forEachBatch(
      rows, "SELECT noteId, openTodos, doneTodos FROM note_stats WHERE noteId IN ",
      [&](const Row& row) {
        counts[row.get<std::string>(0)] = {row.get<std::int64_t>(1), row.get<std::int64_t>(2)};
      },
      db);
  return counts;
}

// A tag of a text or one of its ancestors, with its key.
struct TagPrefix {
  std::string key;
  std::string path;
};

// Every tag of the paths and each of its ancestors, once per key, in order of
// first appearance.
std::vector<TagPrefix> tagPrefixes(const std::vector<std::string>& paths) {
  std::vector<TagPrefix> prefixes;
  std::unordered_set<std::string> seen;
  for (const std::string& path : paths) {
    for (std::string& prefix : TagScanner::ancestorPaths(path)) {
      std::string key = CanonicalKey::make(prefix);
      if (seen.insert(key).second) prefixes.push_back({std::move(key), std::move(prefix)});
    }
  }
  return prefixes;
}

// The stored display paths of the given tag keys only: a listing never reads
// the tags of notes it does not show.
std::unordered_map<std::string, std::string> loadDisplayPaths(const std::vector<std::string>& keys, Database& db) {
  std::unordered_map<std::string, std::string> paths;
  for (std::size_t first = 0; first < keys.size(); first += statisticsBatchSize) {
    const std::size_t last = std::min(keys.size(), first + statisticsBatchSize);
    std::string statement = "SELECT pathKey, displayPath FROM tag WHERE pathKey IN (";
    StatementArguments arguments;
    for (std::size_t i = first; i < last; ++i) {
      statement += i == first ? "?" : ",?";
      arguments.emplace_back(keys[i]);
    }
    db.forEach(statement + ")", arguments, [&](const Row& row) {
      auto display = row.get<std::optional<std::string>>(1);
      if (display) paths.emplace(row.get<std::string>(0), std::move(*display));
    });
  }
  return paths;
}

std::vector<std::string> displayTags(const std::vector<TagPrefix>& prefixes,
                                     const std::unordered_map<std::string, std::string>& displayPaths) {
  std::vector<std::string> tags;
  tags.reserve(prefixes.size());
  for (const TagPrefix& prefix : prefixes) {
    auto display = displayPaths.find(prefix.key);
    tags.push_back(display != displayPaths.end() ? display->second : prefix.path);
  }
  sortTags(tags);
  return tags;
}

// Fills the parts of the rows that come from outside the note row: pins,
// to-do counts, and tags and attachments parsed from the text. `texts` holds
// each row's stored text (empty when it was not read); it may be empty when
// the fields parse nothing.
void completeRows(std::vector<NoteListingRow>& rows, const std::vector<std::string>& texts, const ListingFields& fields,
                  const ListingAttachmentExists& attachmentExists, bool tagsFromIndex, Database& db) {
  const bool parsesTags = fields.tags && !tagsFromIndex;
  if (fields.tags && tagsFromIndex) loadIndexedTags(rows, db);
  const auto pins = fields.pins ? loadPinTags(db) : std::unordered_map<std::string, std::vector<std::string>>{};
  const auto todos = fields.todos ? loadTodoCounts(rows, db)
                                  : std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>>{};
  // The texts are parsed first, so that only the display paths of their tags
  // are read. Without anything to parse nothing is held per row.
  const bool parses = parsesTags || fields.attachments;
  std::vector<std::optional<NoteParser::TagsAndAttachments>> parsed(parses ? rows.size() : 0);
  std::vector<std::vector<TagPrefix>> prefixes(parsesTags ? rows.size() : 0);
  std::vector<std::string> keys;
  std::unordered_set<std::string> wanted;
  for (std::size_t i = 0; parses && i < rows.size(); ++i) {
    const std::string& text = texts[i];
    const bool parse = !rows[i].isLocked && ((parsesTags && text.find('#') != std::string::npos) ||
                                             (fields.attachments && text.find('[') != std::string::npos));
    if (!parse) continue;
    parsed[i] = NoteParser::tagsAndAttachments(text);
    if (!parsesTags) continue;
    prefixes[i] = tagPrefixes(parsed[i]->tags);
    for (const TagPrefix& prefix : prefixes[i]) {
      if (wanted.insert(prefix.key).second) keys.push_back(prefix.key);
    }
  }
  const auto displayPaths = loadDisplayPaths(keys, db);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    NoteListingRow& row = rows[i];
    if (auto found = pins.find(row.id); found != pins.end()) row.pinTags = found->second;
    if (auto found = todos.find(row.id); found != todos.end()) std::tie(row.openTodos, row.doneTodos) = found->second;
    if (!parses || !parsed[i]) continue;
    if (parsesTags) row.tags = displayTags(prefixes[i], displayPaths);
    if (!fields.attachments) continue;
    std::unordered_set<std::string> seen;
    for (const auto& attachment : parsed[i]->attachments) {
      if (!seen.insert(attachment.filename).second) continue;
      if (attachmentExists && attachmentExists(attachment.filename, row.id, db)) {
        row.attachments.push_back(attachment.filename);
      }
    }
  }
}

NoteListingRow baseRow(const Row& row) {
  NoteListingRow listed;
  listed.id = row.get<std::string>(0);
  listed.title = row.get<std::string>(1);
  listed.isLocked = row.get<bool>(2);
  listed.isPinnedGlobal = row.get<bool>(3);
  listed.createdAt = row.get<Date>(4);
  listed.modifiedAt = row.get<Date>(5);
  listed.location = row.get<NoteLocation>(6);
  listed.isPinned = row.get<bool>(7);
  return listed;
}

// The list-row columns, read from position `first` on.
constexpr std::string_view listItemColumns =
    ", n.subtitle, n.isReadOnly, COALESCE(s.hasImages OR s.hasFiles, 0), s.firstImage, n.captureSource, n.noteType";

void readListItem(const Row& row, std::size_t first, NoteListingRow& listed) {
  listed.subtitle = row.get<std::string>(first);
  listed.isReadOnly = row.get<bool>(first + 1);
  listed.hasAttachments = row.get<bool>(first + 2);
  listed.firstImageFilename = row.get<std::optional<std::string>>(first + 3);
  if (auto source = row.get<std::optional<std::string>>(first + 4)) {
    listed.captureSource = captureSourceFromRawValue(*source);
  }
  if (auto type = row.get<std::optional<std::string>>(first + 5)) listed.noteType = NoteTypes::fromRawValue(*type);
}

}  // namespace

std::string listingOrderClause(const std::vector<ListingOrderKey>& order) {
  std::string clause;
  for (const ListingOrderKey& key : order) {
    clause += column(key.column);
    clause += key.descending ? " DESC, " : " ASC, ";
  }
  return clause + "n.id ASC";
}

std::vector<ListingOrderKey> listingOrder(NoteSort sort) {
  using Column = ListingOrderKey::Column;
  std::vector<ListingOrderKey> order{{Column::scopePinned, true}};
  switch (sort) {
    case NoteSort::modifiedDescending:
    case NoteSort::modifiedAscending:
      order.push_back({Column::modified, sort == NoteSort::modifiedDescending});
      break;
    case NoteSort::createdDescending:
    case NoteSort::createdAscending:
      order.push_back({Column::created, sort == NoteSort::createdDescending});
      break;
    case NoteSort::titleAscending:
    case NoteSort::titleDescending:
      order.push_back({Column::title, sort == NoteSort::titleDescending});
      order.push_back({Column::modified, true});
      break;
  }
  return order;
}

NoteListingRequest scopeListingRequest(const SidebarScope& scope, NoteSort sort, Date now, const Calendar& calendar) {
  ScopeFilter filter = scope.sqlFilter(now, calendar);
  NoteListingRequest request;
  request.scope = std::move(filter.predicate);
  request.pinned = std::move(filter.pinned);
  request.order = listingOrder(sort);
  request.fields.listItem = true;
  request.wantsTotal = false;
  return request;
}

std::vector<NoteListItem> noteListItems(const NoteListing& listing) {
  std::vector<NoteListItem> items;
  items.reserve(listing.rows.size());
  for (const NoteListingRow& row : listing.rows) {
    NoteListItem item;
    item.id = row.id;
    item.title = row.title;
    item.subtitle = row.subtitle;
    item.modifiedAt = row.modifiedAt;
    item.createdAt = row.createdAt;
    item.isPinned = row.isPinned;
    item.isLocked = row.isLocked;
    item.isReadOnly = row.isReadOnly;
    item.hasAttachments = row.hasAttachments;
    item.firstImageFilename = row.firstImageFilename;
    item.captureSource = row.captureSource;
    item.noteType = row.noteType;
    items.push_back(std::move(item));
  }
  return items;
}

NoteListing fetchNoteListing(const NoteListingRequest& request, Database& db) {
  NoteListing listing;
  const SQLFragment from = fromWhere(request);
  if (request.wantsTotal) {
    listing.total = db.fetchValue<std::int64_t>("SELECT COUNT(*) " + from.sql, from.arguments).value_or(0);
  }
  if (!request.wantsRows || request.limit == 0) return listing;

  std::vector<SearchMatchCounter::Needle> needles;
  if (request.search) SearchMatchCounter::collectNeedles(request.search->expression, needles);
  const bool counting = !needles.empty();
  const bool withText = readsText(request.fields, counting);

  SQLFragment query("SELECT n.id, n.title, n.isLocked, n.isPinnedGlobal, n.createdAt, n.modifiedAt, n.location, (");
  query += request.pinned;
  query.append(") AS isPinned, " +
               std::string(withText                ? "n.rowid"
                           : request.fields.length ? "octet_length(n.text)"
                                                   : "NULL") +
               std::string(request.fields.listItem ? listItemColumns : "") + " ");
  query += from;
  query.append("\nORDER BY " + listingOrderClause(request.order) + " LIMIT ? OFFSET ?");
  query.arguments.emplace_back(request.limit.value_or(-1));
  query.arguments.emplace_back(std::max<std::int64_t>(request.offset, 0));

  std::vector<DatabaseValue> rowIDs;
  db.forEach(query.sql, query.arguments, [&](const Row& row) {
    NoteListingRow listed = baseRow(row);
    if (withText) {
      rowIDs.push_back(row[8]);
    } else if (request.fields.length && !listed.isLocked) {
      listed.length = row.get<std::int64_t>(8);
    }
    if (request.fields.listItem) readListItem(row, 9, listed);
    listing.rows.push_back(std::move(listed));
  });
  // Texts are kept past their batch only where the attachment links are
  // parsed from them; counting, lengths and printed texts take them as they come.
  const bool keepsTexts = request.fields.attachments;
  std::vector<std::string> texts(keepsTexts ? listing.rows.size() : 0);
  if (withText) {
    forEachText(
        rowIDs,
        [&](std::size_t i, const std::string& text) {
          NoteListingRow& listed = listing.rows[i];
          if (counting) listed.matchCount = SearchMatchCounter::count(needles, text);
          if (keepsTexts) texts[i] = text;
          if (listed.isLocked) return;
          if (request.fields.length) listed.length = static_cast<std::int64_t>(text.size());
          if (request.fields.text) listed.text = text;
        },
        db);
  }
  completeRows(listing.rows, texts, request.fields, request.attachmentExists, true, db);
  return listing;
}

std::vector<NoteListingRow> listingRows(const std::vector<Note>& notes, const ListingFields& fields,
                                        const ListingAttachmentExists& attachmentExists, Database& db) {
  std::vector<NoteListingRow> rows;
  std::vector<std::string> texts;
  rows.reserve(notes.size());
  texts.reserve(notes.size());
  for (const Note& note : notes) {
    NoteListingRow row;
    row.id = note.id;
    row.title = note.title;
    row.isLocked = note.isLocked;
    row.isPinnedGlobal = note.isPinnedGlobal;
    row.isPinned = note.isPinnedGlobal;
    row.createdAt = note.createdAt;
    row.modifiedAt = note.modifiedAt;
    row.location = note.location;
    if (!note.isLocked) {
      if (fields.length) row.length = static_cast<std::int64_t>(note.text.size());
      if (fields.text) row.text = note.text;
    }
    rows.push_back(std::move(row));
    texts.push_back(note.text);
  }
  completeRows(rows, texts, fields, attachmentExists, false, db);
  return rows;
}

std::vector<std::string> libraryTagPaths(const SQLFragment& scope, Database& db) {
  return db.fetchValues<std::string>(
      "SELECT t.displayPath FROM tag t\nWHERE EXISTS (\n    SELECT 1 FROM note_tag nt JOIN note n ON n.id = nt.noteId\n"
      "    WHERE nt.tagId = t.id AND n.location = 'notes' AND n.deletedAt IS NULL AND (" +
          scope.sql + "))\nORDER BY t.displayPath",
      scope.arguments);
}

LibraryPinContexts libraryPinContexts(const SQLFragment& scope, Database& db) {
  LibraryPinContexts pins;
  pins.global = db.fetchValue<bool>(
                      "SELECT EXISTS (SELECT 1 FROM note n WHERE n.isPinnedGlobal AND n.location = 'notes'\n"
                      "    AND n.deletedAt IS NULL AND (" +
                          scope.sql + "))",
                      scope.arguments)
                    .value_or(false);
  pins.tagPaths = db.fetchValues<std::string>(
      "SELECT t.displayPath FROM tag t\nWHERE EXISTS (\n    SELECT 1 FROM note_pin p JOIN note n ON n.id = p.noteId\n"
      "    WHERE p.tagId = t.id AND n.location = 'notes' AND n.deletedAt IS NULL AND (" +
          scope.sql + "))\nORDER BY t.pathKey, t.displayPath",
      scope.arguments);
  return pins;
}

}  // namespace ravo
