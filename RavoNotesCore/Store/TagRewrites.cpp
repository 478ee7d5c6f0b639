// Renaming and deleting tags. Tags live in the note texts, so both are edits
// of every note carrying the tag (or a tag below it), followed by bringing the
// tag rows, note pins and workspace rows in line. Everything one operation
// does happens in one write transaction; an error anywhere rolls all of it
// back, so no note is ever left half-renamed.
#include "RavoNotesCore/Store/TagRewrites.h"

#include <algorithm>

#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/internal/LineEditing.h"
#include "RavoNotesCore/Store/internal/TagRewriteSteps.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

using TagRowState = TagRewriteResult::TagRowState;

constexpr const char* kSweepUnusedTags =
    "DELETE FROM tag WHERE isPinned = 0\n"
    "    AND NOT EXISTS (SELECT 1 FROM note_tag WHERE note_tag.tagId = tag.id)\n"
    "    AND NOT EXISTS (SELECT 1 FROM note_pin WHERE note_pin.tagId = tag.id)";

// Tag names and keys are compared as Unicode strings: canonically equivalent
// texts are equal.
bool sameText(std::string_view a, std::string_view b) {
  return a == b || unicode::nfc(a) == unicode::nfc(b);
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  for (std::string_view part : split(path, '/')) {
    if (!part.empty()) parts.emplace_back(part);
  }
  return parts;
}

std::vector<TagRowState> coveredRows(const std::vector<TagRowState>& rows, const std::vector<std::string>& keys) {
  std::vector<TagRowState> covered;
  for (const auto& row : rows) {
    if (std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return tagKeyCovers(k, row.key); })) {
      covered.push_back(row);
    }
  }
  return covered;
}

// One rewrite attempt: every renamed occurrence replaced by `token(newName)`,
// each line edited from its last occurrence to its first.
std::string replaceOccurrences(const std::string& text, const std::vector<NoteParser::TagOccurrence>& occurrences,
                               const std::vector<std::optional<std::string>>& renamed,
                               const std::function<std::string(const std::string&)>& token) {
  std::vector<std::u32string> lines = store_detail::scalarLines(text);
  std::vector<std::size_t> order(occurrences.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (occurrences[a].line != occurrences[b].line) return occurrences[a].line < occurrences[b].line;
    return occurrences[a].range.lowerBound > occurrences[b].range.lowerBound;
  });
  for (std::size_t index : order) {
    if (!renamed[index]) continue;
    const auto& occurrence = occurrences[index];
    if (occurrence.line < 0 || static_cast<std::size_t>(occurrence.line) >= lines.size()) continue;
    std::u32string& line = lines[static_cast<std::size_t>(occurrence.line)];
    const std::size_t shift = store_detail::byteOrderMarkShift(occurrence.line, line);
    const std::size_t start = static_cast<std::size_t>(occurrence.range.lowerBound) + shift;
    const std::size_t end = static_cast<std::size_t>(occurrence.range.upperBound) + shift;
    if (start > end || end > line.size()) continue;
    line.replace(start, end - start, unicode::scalars(token(*renamed[index])));
  }
  return store_detail::joinScalarLines(lines);
}

bool namesMatch(const std::vector<NoteParser::TagOccurrence>& found, const std::vector<std::string>& expected) {
  if (found.size() != expected.size()) return false;
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (!sameText(found[i].name, expected[i])) return false;
  }
  return true;
}

void addOrMergeTagRow(Database& db, const std::string& key, const std::string& path,
                      const std::optional<std::string>& icon, bool carryPin) {
  db.execute(
      "INSERT INTO tag (id, pathKey, displayPath) VALUES (?, ?, ?)\n"
      "ON CONFLICT(pathKey) DO UPDATE SET displayPath = excluded.displayPath",
      {newTimeOrderedID(db.clock().now()), key, path});
  db.execute("UPDATE tag SET iconName = COALESCE(iconName, ?), isPinned = isPinned OR ? WHERE pathKey = ?",
             {icon, carryPin, key});
}

}  // namespace

bool tagKeyCovers(std::string_view key, std::string_view x) {
  return x == key || (x.size() > key.size() && x.substr(0, key.size()) == key && x[key.size()] == '/');
}

bool TagRewriteResult::covers(std::string_view key) const {
  return std::any_of(subtreeKeys.begin(), subtreeKeys.end(),
                     [&](const std::string& k) { return tagKeyCovers(k, key); });
}

// ---- Path functions ----

std::optional<std::string> NoteTextEdits::renamedPath(std::string_view path, std::string_view underKey, int depth,
                                                      std::string_view to) {
  std::vector<std::string> parts = components(path);
  if (depth < 1 || parts.size() < static_cast<std::size_t>(depth)) return std::nullopt;
  const std::size_t d = static_cast<std::size_t>(depth);
  if (CanonicalKey::make(joined(std::span(parts).first(d), "/")) != underKey) return std::nullopt;
  std::string out(to);
  for (std::size_t i = d; i < parts.size(); ++i) out += "/" + parts[i];
  return out;
}

std::optional<std::string> NoteTextEdits::renamedTagPath(std::string_view path, std::string_view from,
                                                         std::string_view to) {
  const std::string oldName = TagScanner::normalizedPath(from);
  const int depth = static_cast<int>(components(oldName).size());
  return NoteTextEdits::renamedPath(TagScanner::normalizedPath(path), CanonicalKey::make(oldName), depth,
                                    TagScanner::normalizedPath(to));
}

bool NoteTextEdits::isRenameIntoOwnSubtree(std::string_view oldPath, std::string_view newPath) {
  const std::string oldKey = NoteTextEdits::tagKey(oldPath);
  const std::string newKey = NoteTextEdits::tagKey(newPath);
  if (oldKey.empty() || oldKey == newKey) return false;
  return newKey.size() > oldKey.size() && newKey.compare(0, oldKey.size(), oldKey) == 0 && newKey[oldKey.size()] == '/';
}

// ---- The shared steps ----

std::vector<TagRowState> store_detail::tagRowStates(Database& db) {
  std::vector<TagRowState> rows;
  db.forEach(
      "SELECT pathKey, displayPath, iconName, isPinned,\n"
      "       EXISTS (SELECT 1 FROM note_tag nt WHERE nt.tagId = tag.id) AS hadNotes\n"
      "FROM tag ORDER BY pathKey",
      {}, [&](const Row& row) {
        rows.push_back({row.get<std::string>(0), row.get<std::string>(1), row.get<std::optional<std::string>>(2),
                        row.get<bool>(3), row.get<bool>(4)});
      });
  return rows;
}

TagRewriteResult store_detail::captureTagRewriteState(const std::vector<std::string>& keys,
                                                      const std::vector<TagRowState>& rows, Database& db) {
  TagRewriteResult result;
  result.subtreeKeys = keys;
  result.previousTagRows = coveredRows(rows, keys);
  result.previousWorkspaceRows = Workspace::rows(keys, db);
  db.forEach("SELECT p.noteId, t.pathKey FROM note_pin p JOIN tag t ON t.id = p.tagId ORDER BY p.noteId, t.pathKey", {},
             [&](const Row& row) {
               std::string key = row.get<std::string>(1);
               if (std::any_of(keys.begin(), keys.end(), [&](const std::string& k) { return tagKeyCovers(k, key); })) {
                 result.previousNotePins.push_back({row.get<std::string>(0), std::move(key)});
               }
             });
  return result;
}

store_detail::TagCarriers store_detail::notesCarryingTag(std::string_view key, Database& db) {
  store_detail::TagCarriers carriers;
  db.forEach(
      "SELECT n.* FROM note n\n"
      "WHERE EXISTS (SELECT 1 FROM note_tag nt JOIN tag t ON t.id = nt.tagId\n"
      "              WHERE nt.noteId = n.id AND t.pathKey = ?)\n"
      "ORDER BY n.id",
      {std::string(key)}, [&](const Row& row) {
        Note note = Note::fromRow(row);
        if (note.isLocked) {
          carriers.locked.push_back(note.id);
        } else if (note.isReadOnly) {
          carriers.readOnly.push_back(note.id);
        } else {
          carriers.editable.push_back(std::move(note));
        }
      });
  return carriers;
}

std::optional<std::string> NoteTextEdits::rewriteTagOccurrences(std::string_view text,
                                                                const NoteTextEdits::TagRename& rename) {
  const std::string normalized = TextNormalization::normalizeLineEndings(text);
  const auto occurrences = NoteParser::Builder::parse(normalized).tagOccurrences;

  std::vector<std::optional<std::string>> renamed;
  renamed.reserve(occurrences.size());
  std::vector<std::string> expected;
  expected.reserve(occurrences.size());
  bool any = false;
  for (const auto& occurrence : occurrences) {
    renamed.push_back(rename(occurrence.name));
    any = any || renamed.back().has_value();
    expected.push_back(renamed.back().value_or(occurrence.name));
  }
  if (!any) return std::nullopt;

  // First the form a person would write; where that reads back differently
  // (a neighbouring character joining the name, say), the closed form.
  const std::function<std::string(const std::string&)> attempts[] = {
      [](const std::string& name) { return NoteTextEdits::tagToken(name).token; },
      [](const std::string& name) { return "#" + name + "#"; },
  };
  for (const auto& token : attempts) {
    std::string candidate = replaceOccurrences(normalized, occurrences, renamed, token);
    if (namesMatch(NoteParser::Builder::parse(candidate).tagOccurrences, expected)) return candidate;
  }

  for (const auto& name : expected) {
    bool known = std::any_of(occurrences.begin(), occurrences.end(),
                             [&](const NoteParser::TagOccurrence& o) { return sameText(o.name, name); });
    if (!known) throw StoreError::invalidTag(name);
  }
  throw StoreError::invalidTag("");
}

void store_detail::storeRewrittenText(std::string_view text, const Note& note, Date now, bool preservingModifiedDate,
                                      TagRewriteResult& into, Database& db) {
  requireNoPrivacyTransition(note.id, db);
  auto current = NoteStore::fetchNote(db, note.id);
  if (!current) throw StoreError::noteNotFound(note.id);
  if (current->isLocked) throw StoreError::noteLocked(note.id);
  const std::string normalized = TextNormalization::normalizeLineEndings(text);
  db.execute(
      "UPDATE note SET text = ?, modifiedAt = CASE WHEN ? THEN modifiedAt ELSE ? END,\n"
      "    revision = revision + 1 WHERE id = ? AND revision = ?",
      {normalized, preservingModifiedDate, millisecondDate(now), note.id, note.revision});
  if (db.changesCount() == 0) {
    auto stored = db.fetchValue<std::int64_t>("SELECT revision FROM note WHERE id = ?", {note.id});
    if (!stored) throw StoreError::noteNotFound(note.id);
    throw StoreError::revisionConflict(*stored);
  }
  NoteIndexer::index(note.id, normalized, db);
  auto stored = NoteStore::fetchNote(db, note.id);
  if (!stored) throw StoreError::noteNotFound(note.id);
  into.changedNoteIds.push_back(note.id);
  into.previousTexts[note.id] = note.text;
  into.rewrittenTexts[note.id] = stored->text;
}

bool store_detail::tagRewriteDidChange(const TagRewriteResult& result, Database& db) {
  if (!result.changedNoteIds.empty()) return true;
  auto now = coveredRows(store_detail::tagRowStates(db), result.subtreeKeys);
  if (now.size() != result.previousTagRows.size()) return true;
  for (std::size_t i = 0; i < now.size(); ++i) {
    const auto& a = now[i];
    const auto& b = result.previousTagRows[i];
    if (a.key != b.key || a.displayPath != b.displayPath || a.iconName != b.iconName || a.isPinned != b.isPinned) {
      return true;
    }
  }
  return false;
}

std::optional<std::string> NoteTextEdits::textRemovingTag(std::string_view text, std::string_view key) {
  return NoteTextEdits::removingTagOccurrences(
      text, [&](std::string_view name) { return tagKeyCovers(key, NoteTextEdits::tagKey(name)); });
}

// ---- Rename and delete ----

TagRewriteResult TagRewrites::renameTag(std::string_view path, std::string_view newPath, Date now,
                                        bool preservingModifiedDate) const {
  const std::string oldName = TagScanner::normalizedPath(path);
  const std::string oldKey = CanonicalKey::make(oldName);
  const std::string newName = NoteTextEdits::tagToken(newPath).name;
  const std::string newKey = CanonicalKey::make(newName);
  if (NoteTypes::reserved(newName)) throw StoreError::reservedTagName(std::string(newPath));
  if (NoteTextEdits::isRenameIntoOwnSubtree(oldName, newName)) {
    throw StoreError::tagIntoOwnSubtree(std::string(path), std::string(newPath));
  }
  const int depth = static_cast<int>(components(oldName).size());
  const NoteTextEdits::TagRename rename = [&](std::string_view name) {
    return NoteTextEdits::renamedPath(name, oldKey, depth, newName);
  };

  return store_.write([&](Database& db) {
    const std::vector<TagRowState> rows = store_detail::tagRowStates(db);
    const std::vector<TagRowState> subtree = coveredRows(rows, {oldKey});
    if (oldName.empty() || subtree.empty()) throw StoreError::tagNotFound(std::string(path));
    if (sameText(newName, oldName)) return TagRewriteResult{};

    TagRewriteResult result = store_detail::captureTagRewriteState({oldKey, newKey}, rows, db);
    store_detail::TagCarriers carriers = store_detail::notesCarryingTag(oldKey, db);
    result.skippedLocked = carriers.locked;
    result.skippedReadOnly = carriers.readOnly;
    const bool skipped = !carriers.locked.empty() || !carriers.readOnly.empty();

    for (const Note& note : carriers.editable) {
      if (auto text = NoteTextEdits::rewriteTagOccurrences(note.text, rename)) {
        store_detail::storeRewrittenText(*text, note, now, preservingModifiedDate, result, db);
      }
    }

    // Tag rows: icons and pins move to the new paths. A tag that locked or
    // read-only notes still carry keeps its own.
    for (const TagRowState& row : subtree) {
      auto target = rename(row.displayPath);
      if (!target) continue;
      const std::string targetKey = CanonicalKey::make(*target);
      const bool carryPin = row.isPinned && target->find('/') == std::string::npos;
      const bool exists =
          db.fetchValue<bool>("SELECT EXISTS (SELECT 1 FROM tag WHERE pathKey = ?)", {targetKey}).value_or(false);
      if (exists || carryPin || row.iconName) addOrMergeTagRow(db, targetKey, *target, row.iconName, carryPin);
      if (targetKey != row.key && !skipped) {
        db.execute("UPDATE tag SET iconName = NULL, isPinned = 0 WHERE pathKey = ?", {row.key});
      }
    }

    for (const auto& workspace : result.previousWorkspaceRows) {
      if (!tagKeyCovers(oldKey, workspace.key)) continue;
      auto target = rename(workspace.displayPath);
      if (!target) continue;
      const std::string targetKey = CanonicalKey::make(*target);
      db.execute(
          "INSERT INTO workspace (pathKey, displayPath, lastUsedAt) VALUES (?, ?, ?)\n"
          "ON CONFLICT(pathKey) DO UPDATE SET displayPath = excluded.displayPath,\n"
          "    lastUsedAt = MAX(lastUsedAt, excluded.lastUsedAt)",
          {targetKey, *target, workspace.lastUsedAt});
      if (targetKey != workspace.key && !skipped) {
        db.execute("DELETE FROM workspace WHERE pathKey = ?", {workspace.key});
      }
    }

    // Re-indexing dropped the rewritten notes' pins on the old tags; they
    // move to the renamed tags the notes now carry.
    if (!result.changedNoteIds.empty()) {
      std::map<std::string, std::string> displayPaths;
      for (const auto& row : rows) displayPaths.emplace(row.key, row.displayPath);
      for (const auto& pin : result.previousNotePins) {
        if (!tagKeyCovers(oldKey, pin.tagKey)) continue;
        if (std::find(result.changedNoteIds.begin(), result.changedNoteIds.end(), pin.noteId) ==
            result.changedNoteIds.end()) {
          continue;
        }
        auto display = displayPaths.find(pin.tagKey);
        if (display == displayPaths.end()) continue;
        auto target = rename(display->second);
        if (!target) continue;
        db.execute(
            "INSERT OR IGNORE INTO note_pin (noteId, tagId)\n"
            "SELECT nt.noteId, nt.tagId FROM note_tag nt JOIN tag t ON t.id = nt.tagId\n"
            "WHERE nt.noteId = ? AND t.pathKey = ?",
            {pin.noteId, CanonicalKey::make(*target)});
      }
    }

    db.execute(kSweepUnusedTags);
    result.didChange = store_detail::tagRewriteDidChange(result, db);
    return result;
  });
}

TagRewriteResult TagRewrites::deleteTag(std::string_view path, Date now, bool preservingModifiedDate) const {
  const std::string key = NoteTextEdits::tagKey(path);
  return store_.write([&](Database& db) {
    const std::vector<TagRowState> rows = store_detail::tagRowStates(db);
    const std::vector<TagRowState> subtree = coveredRows(rows, {key});
    if (key.empty() || subtree.empty()) throw StoreError::tagNotFound(std::string(path));

    TagRewriteResult result = store_detail::captureTagRewriteState({key}, rows, db);
    store_detail::TagCarriers carriers = store_detail::notesCarryingTag(key, db);
    result.skippedLocked = carriers.locked;
    result.skippedReadOnly = carriers.readOnly;

    for (const Note& note : carriers.editable) {
      if (auto text = NoteTextEdits::textRemovingTag(note.text, key)) {
        store_detail::storeRewrittenText(*text, note, now, preservingModifiedDate, result, db);
      }
    }
    if (carriers.locked.empty() && carriers.readOnly.empty()) {
      for (const auto& row : subtree) {
        db.execute("UPDATE tag SET iconName = NULL, isPinned = 0 WHERE pathKey = ?", {row.key});
      }
    }
    db.execute(kSweepUnusedTags);
    result.didChange = store_detail::tagRewriteDidChange(result, db);
    return result;
  });
}

}  // namespace ravo
