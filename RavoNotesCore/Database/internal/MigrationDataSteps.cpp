#include "RavoNotesCore/Database/internal/MigrationDataSteps.h"

#include "RavoNotesCore/Database/internal/SearchForm.h"

namespace ravo::migration_steps {

namespace {
[[noreturn]] void parserMissing() {
  throw DatabaseError(DatabaseError::Kind::misuse, "this build cannot derive rows from existing note texts");
}
}  // namespace

void reindexAllNotes(Database& db) {
  if (db.fetchOne("SELECT 1 FROM note LIMIT 1")) parserMissing();
}

void fillFirstSearchRows(Database& db) {
  if (db.fetchOne("SELECT 1 FROM note WHERE isLocked = 0 LIMIT 1")) parserMissing();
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
    update.execute({searchForm(row.get<std::string>("title")), searchForm(row.get<std::string>("text")),
                    searchForm(names), row.get<std::string>("noteId")});
  }
}

void fillFirstAttachmentRows(Database& db) {
  if (db.fetchOne("SELECT 1 FROM note WHERE isLocked = 0 LIMIT 1")) parserMissing();
}

void fillNoteTypes(Database& db) {
  if (db.fetchOne("SELECT 1 FROM note WHERE isLocked = 0 LIMIT 1")) parserMissing();
  db.execute(
      "UPDATE note SET noteType = (\n"
      "    SELECT CASE MIN(t.pathKey) WHEN 'idea' THEN 'idea' WHEN 'log' THEN 'log' WHEN 'ref' THEN 'reference' END\n"
      "    FROM note_tag nt JOIN tag t ON t.id = nt.tagId\n"
      "    WHERE nt.noteId = note.id AND nt.isDirect = 1 AND t.pathKey IN ('idea', 'log', 'ref'))\n"
      "WHERE isLocked = 1");
}

}  // namespace ravo::migration_steps
