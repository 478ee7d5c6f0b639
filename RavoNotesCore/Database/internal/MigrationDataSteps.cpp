#include "RavoNotesCore/Database/internal/MigrationDataSteps.h"

#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Search/SearchText.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/NoteType.h"

namespace ravo::migration_steps {

void reindexAllNotes(Database& db) {
  auto rows = db.fetchAll("SELECT id, text FROM note");
  for (const auto& row : rows) {
    auto id = row.get<std::string>(0);
    NoteIndexer::writeDerivedRows(NoteParser::metadata(row.get<std::string>(1)), id, db);
  }
}

void fillFirstSearchRows(Database& db) {
  auto rows = db.fetchAll(
      "SELECT n.id, n.title, n.text, COALESCE(s.attachmentNames, '') FROM note n\n"
      "LEFT JOIN note_stats s ON s.noteId = n.id WHERE n.isLocked = 0");
  Statement insert = db.prepare(
      "INSERT INTO note_search_content (noteId, title, body, attachmentNames)\n"
      "VALUES (?, ?, ?, REPLACE(?, char(10), ' '))");
  for (const auto& row : rows) {
    insert.execute({row[0], row[1], NoteParser::searchBody(row.get<std::string>(2)), row[3]});
  }
}

void rewriteSearchRowsInSearchForm(Database& db) {
  auto rows = db.fetchAll(
      "SELECT c.noteId, n.title, n.text, COALESCE(s.attachmentNames, '') AS attachmentNames\n"
      "FROM note_search_content c JOIN note n ON n.id = c.noteId\n"
      "LEFT JOIN note_stats s ON s.noteId = c.noteId");
  Statement update =
      db.prepare("UPDATE note_search_content SET title = ?, body = ?, attachmentNames = ? WHERE noteId = ?");
  for (const auto& row : rows) {
    std::string names = row.get<std::string>("attachmentNames");
    for (char& c : names) {
      if (c == '\n') c = ' ';
    }
    update.execute({SearchText::fold(row.get<std::string>("title")), SearchText::fold(row.get<std::string>("text")),
                    SearchText::fold(names), row.get<std::string>("noteId")});
  }
}

void fillFirstAttachmentRows(Database& db) {
  Date now = db.clock().now();
  auto rows = db.fetchAll("SELECT id, text, createdAt FROM note WHERE isLocked = 0 ORDER BY createdAt, id");
  Statement insert = db.prepare(
      "INSERT INTO attachment (id, noteId, filename, filenameKey, createdAt, updatedAt)\n"
      "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(noteId, filenameKey) DO NOTHING");
  for (const auto& row : rows) {
    for (const auto& attachment : NoteParser::metadata(row.get<std::string>(1)).attachments) {
      insert.execute({newTimeOrderedID(now), row[0], attachment.filename, NoteIndexer::filenameKey(attachment.filename),
                      row[2], now});
    }
  }
}

void fillNoteTypes(Database& db) {
  // Typed in memory while the cursor runs; written after it ends.
  std::vector<std::pair<std::string, std::string>> typed;
  db.forEach("SELECT id, text FROM note WHERE isLocked = 0", {}, [&](const Row& row) {
    auto type = NoteTypes::of(NoteParser::metadata(row.get<std::string>(1)).tags);
    if (type) typed.emplace_back(row.get<std::string>(0), std::string(NoteTypes::rawValue(*type)));
  });
  for (const auto& [id, type] : typed) db.execute("UPDATE note SET noteType = ? WHERE id = ?", {type, id});
  // Locked notes are typed from their stored tag rows.
  db.execute(
      "UPDATE note SET noteType = (\n"
      "    SELECT CASE MIN(t.pathKey) WHEN 'idea' THEN 'idea' WHEN 'log' THEN 'log' WHEN 'ref' THEN 'reference' END\n"
      "    FROM note_tag nt JOIN tag t ON t.id = nt.tagId\n"
      "    WHERE nt.noteId = note.id AND nt.isDirect = 1 AND t.pathKey IN ('idea', 'log', 'ref'))\n"
      "WHERE isLocked = 1");
}

void giveSearchRowsNoteRowIDs(Database& db) {
  db.execute("DELETE FROM note_search_content WHERE noteId NOT IN (SELECT id FROM note WHERE id IS NOT NULL)");
  // Two moves, so no row takes a rowid another row still holds: first every
  // row below both the lowest search rowid and the lowest note rowid (one
  // shift keeps them apart), then each to its note's rowid, which are unique.
  const auto shift = db.fetchValue<std::int64_t>(
      "SELECT max(c.rowid) - min(min(c.rowid), 0, (SELECT COALESCE(min(rowid), 0) FROM note)) + 1\n"
      "FROM note_search_content c");
  if (!shift) return;
  db.execute("UPDATE note_search_content SET rowid = rowid - ?", {*shift});
  db.execute(
      "UPDATE note_search_content SET rowid = (SELECT n.rowid FROM note n WHERE n.id = note_search_content.noteId)");
}

}  // namespace ravo::migration_steps
