#include "RavoNotesCore/Database/NoteIndexer.h"

#include <map>
#include <set>
#include <unordered_map>

#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Search/SearchText.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/NoteType.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo::NoteIndexer {

namespace {

DatabaseValue noteTypeValue(const std::vector<std::string>& tags) {
  auto type = NoteTypes::of(tags);
  if (!type) return DatabaseValue();
  return DatabaseValue(NoteTypes::rawValue(*type));
}

std::vector<std::string> attachmentNames(const NoteMetadata& metadata) {
  std::vector<std::string> names;
  for (const auto& attachment : metadata.attachments) names.push_back(attachment.filename);
  return names;
}

}  // namespace

std::string filenameKey(const std::string& filename) {
  return unicode::lowercased(unicode::nfc(filename));
}

NoteMetadata index(const std::string& noteID, const std::string& text, Database& db) {
  NoteMetadata metadata = NoteParser::metadata(text);
  bool locked = db.fetchValue<bool>("SELECT isLocked FROM note WHERE id = ?", {noteID}).value_or(false);
  if (!locked) {
    writeDerivedRows(metadata, noteID, db);
    db.execute("UPDATE note SET noteType = ? WHERE id = ?", {noteTypeValue(metadata.tags), noteID});
  } else {
    db.execute("UPDATE note SET subtitle = '' WHERE id = ?", {noteID});
    db.execute("DELETE FROM heading WHERE noteId = ?", {noteID});
    db.execute("DELETE FROM wiki_link WHERE sourceNoteId = ?", {noteID});
    db.execute("DELETE FROM note_stats WHERE noteId = ?", {noteID});
  }
  syncAttachments(metadata, noteID, locked, db);
  writeSearchContent(metadata, text, noteID, locked, db);
  return metadata;
}

void writeDerivedRows(const NoteMetadata& metadata, const std::string& noteID, Database& db) {
  db.execute("UPDATE note SET title = ?, titleKey = ?, subtitle = ? WHERE id = ?",
             {metadata.title, TitleKey::make(metadata.title), metadata.subtitle, noteID});
  if (db.changesCount() == 0) throw StoreError::noteNotFound(noteID);
  writeTags(metadata.tags, noteID, db);
  writeWikiLinks(metadata.wikiLinks, noteID, db);
  writeHeadings(metadata.headings, noteID, db);
  writeStats(metadata, noteID, db);
  db.execute(
      "DELETE FROM note_pin WHERE noteId = ?\n    AND tagId NOT IN (SELECT tagId FROM note_tag WHERE noteId = ?)",
      {noteID, noteID});
  db.execute(
      "DELETE FROM tag WHERE isPinned = 0\n    AND NOT EXISTS (SELECT 1 FROM note_tag WHERE note_tag.tagId = tag.id)\n"
      "    AND NOT EXISTS (SELECT 1 FROM note_pin WHERE note_pin.tagId = tag.id)");
}

void writeTags(const std::vector<std::string>& tagPaths, const std::string& noteID, Database& db) {
  struct Entry {
    std::string key;
    std::string displayPath;
    bool isDirect;
  };
  // Keys in order of first appearance, so that parents come before children.
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> positions;
  for (const auto& path : tagPaths) {
    auto prefixes = TagScanner::ancestorPaths(path);
    for (std::size_t i = 0; i < prefixes.size(); ++i) {
      bool direct = i + 1 == prefixes.size();
      std::string key = CanonicalKey::make(prefixes[i]);
      auto found = positions.find(key);
      if (found == positions.end()) {
        positions.emplace(key, entries.size());
        entries.push_back({std::move(key), prefixes[i], direct});
      } else if (direct) {
        entries[found->second].isDirect = true;
      }
    }
  }
  db.execute("DELETE FROM note_tag WHERE noteId = ?", {noteID});
  Date now = db.clock().now();
  for (const auto& entry : entries) {
    db.execute("INSERT INTO tag (id, pathKey, displayPath) VALUES (?, ?, ?) ON CONFLICT(pathKey) DO NOTHING",
               {newTimeOrderedID(now), entry.key, entry.displayPath});
    auto tagID = db.fetchValue<std::string>("SELECT id FROM tag WHERE pathKey = ?", {entry.key});
    db.execute("INSERT INTO note_tag (noteId, tagId, isDirect) VALUES (?, ?, ?)",
               {noteID, tagID.value_or(""), entry.isDirect});
  }
}

void writeWikiLinks(const std::vector<WikiLinkRef>& links, const std::string& noteID, Database& db) {
  db.execute("DELETE FROM wiki_link WHERE sourceNoteId = ?", {noteID});
  std::int64_t ordinal = 0;
  for (const auto& link : links) {
    db.execute(
        "INSERT INTO wiki_link (sourceNoteId, ordinal, targetKey, targetTitle, targetHeading, alias)\n"
        "VALUES (?, ?, ?, ?, ?, ?)",
        {noteID, ordinal++, TitleKey::make(link.target), link.target, link.heading, link.alias});
  }
}

void writeHeadings(const std::vector<HeadingRef>& headings, const std::string& noteID, Database& db) {
  db.execute("DELETE FROM heading WHERE noteId = ?", {noteID});
  std::int64_t ordinal = 0;
  for (const auto& heading : headings) {
    db.execute("INSERT INTO heading (noteId, ordinal, level, text, line) VALUES (?, ?, ?, ?, ?)",
               {noteID, ordinal++, heading.level, heading.text, heading.line});
  }
}

void writeStats(const NoteMetadata& metadata, const std::string& noteID, Database& db) {
  bool hasImages = false, hasFiles = false;
  std::optional<std::string> firstImage;
  std::vector<std::string> distinctNames;
  std::set<std::string> seen;
  for (const auto& attachment : metadata.attachments) {
    if (attachment.isImage) {
      hasImages = true;
      if (!firstImage) firstImage = attachment.filename;
    } else {
      hasFiles = true;
    }
    if (seen.insert(attachment.filename).second) distinctNames.push_back(attachment.filename);
  }
  db.execute(
      "INSERT OR REPLACE INTO note_stats\n"
      "    (noteId, openTodos, doneTodos, hasCode, hasImages, hasFiles, isEmpty, attachmentNames, firstImage)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
      {noteID, metadata.openTodos, metadata.doneTodos, metadata.hasCode, hasImages, hasFiles, metadata.isEmpty,
       joined(distinctNames, "\n"), firstImage});
}

void syncAttachments(const NoteMetadata& metadata, const std::string& noteID, bool isLocked, Database& db) {
  Date now = db.clock().now();
  if (isLocked) {
    db.execute(
        "UPDATE attachment SET ocrState = 'locked', ocrText = NULL, ocrAt = NULL, ocrVersion = NULL,\n"
        "    sha256 = NULL, byteSize = NULL, fileModifiedAt = NULL, uti = NULL, width = NULL, height = NULL,\n"
        "    updatedAt = ?\n"
        "WHERE noteId = ? AND (ocrState != 'locked' OR ocrText IS NOT NULL OR ocrAt IS NOT NULL\n"
        "    OR ocrVersion IS NOT NULL OR sha256 IS NOT NULL OR byteSize IS NOT NULL\n"
        "    OR fileModifiedAt IS NOT NULL OR uti IS NOT NULL OR width IS NOT NULL OR height IS NOT NULL)",
        {now, noteID});
    return;
  }
  // Wanted: one entry per key, the first written form winning.
  std::vector<std::pair<std::string, std::string>> wanted;  // key, file name
  std::set<std::string> wantedKeys;
  for (const auto& attachment : metadata.attachments) {
    std::string key = filenameKey(attachment.filename);
    if (wantedKeys.insert(key).second) wanted.emplace_back(key, attachment.filename);
  }
  struct Existing {
    std::string filename;
    bool deleted;
  };
  std::map<std::string, Existing> existing;
  db.forEach("SELECT filenameKey, filename, deletedAt FROM attachment WHERE noteId = ?", {noteID}, [&](const Row& row) {
    existing[row.get<std::string>(0)] = {row.get<std::string>(1), !row[2].isNull()};
  });
  for (const auto& [key, row] : existing) {
    if (!wantedKeys.count(key) && !row.deleted) {
      db.execute("UPDATE attachment SET deletedAt = ?, updatedAt = ? WHERE noteId = ? AND filenameKey = ?",
                 {now, now, noteID, key});
    }
  }
  for (const auto& [key, filename] : wanted) {
    auto found = existing.find(key);
    if (found == existing.end()) {
      db.execute(
          "INSERT INTO attachment (id, noteId, filename, filenameKey, createdAt, updatedAt)\nVALUES (?, ?, ?, ?, ?, ?)",
          {newTimeOrderedID(now), noteID, filename, key, now, now});
    } else if (found->second.deleted || found->second.filename != filename) {
      db.execute(
          "UPDATE attachment SET deletedAt = NULL, filename = ?, updatedAt = ? WHERE noteId = ? AND filenameKey = ?",
          {filename, now, noteID, key});
    }
  }
  db.execute("UPDATE attachment SET ocrState = 'pending', updatedAt = ? WHERE noteId = ? AND ocrState = 'locked'",
             {now, noteID});
}

void writeSearchContent(const NoteMetadata& metadata, const std::string& text, const std::string& noteID, bool isLocked,
                        Database& db) {
  if (isLocked) {
    db.execute("DELETE FROM note_search_content WHERE noteId = ?", {noteID});
    return;
  }
  auto names = attachmentNames(metadata);
  // The search row takes the note's rowid, so full-text hits name note rows.
  db.execute(
      "INSERT INTO note_search_content (rowid, noteId, title, body, attachmentNames, ocrText)\n"
      "SELECT rowid, id, ?, ?, ?, ? FROM note WHERE id = ?\n"
      "ON CONFLICT(noteId) DO UPDATE SET\n"
      "    title = excluded.title, body = excluded.body, attachmentNames = excluded.attachmentNames,\n"
      "    ocrText = excluded.ocrText\n"
      "WHERE title IS NOT excluded.title OR body IS NOT excluded.body\n"
      "    OR attachmentNames IS NOT excluded.attachmentNames OR ocrText IS NOT excluded.ocrText",
      {SearchText::fold(metadata.title), SearchText::fold(text), SearchText::fold(joined(names, " ")),
       ocrSearchText(noteID, names, db), noteID});
}

std::string ocrSearchText(const std::string& noteID, const std::vector<std::string>& filenames, Database& db) {
  std::unordered_map<std::string, std::string> recognised;
  db.forEach(
      "SELECT filenameKey, ocrText FROM attachment\n"
      "WHERE noteId = ? AND ocrState = 'done' AND ocrText IS NOT NULL AND deletedAt IS NULL",
      {noteID}, [&](const Row& row) { recognised.emplace(row.get<std::string>(0), row.get<std::string>(1)); });
  std::vector<std::string> texts;
  std::set<std::string> seen;
  for (const auto& name : filenames) {
    std::string key = filenameKey(name);
    if (!seen.insert(key).second) continue;
    auto found = recognised.find(key);
    if (found != recognised.end()) texts.push_back(SearchText::fold(found->second));
  }
  return joined(texts, "\n");
}

void refreshOCRText(const std::string& noteID, const std::string& text, Database& db) {
  NoteMetadata metadata = NoteParser::metadata(text);
  std::string value = ocrSearchText(noteID, attachmentNames(metadata), db);
  db.execute("UPDATE note_search_content SET ocrText = ? WHERE noteId = ? AND ocrText IS NOT ?",
             {value, noteID, value});
}

void writeTagsAndType(const std::vector<std::string>& tagPaths, const std::string& noteID, Database& db) {
  writeTags(tagPaths, noteID, db);
  db.execute("UPDATE note SET noteType = ? WHERE id = ?", {noteTypeValue(tagPaths), noteID});
}

}  // namespace ravo::NoteIndexer
