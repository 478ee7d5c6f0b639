#include "QueriesTestSupport.h"

#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/NoteIndexer.h"

namespace ravo::testing {

Date queryNow() {
  return *parseDatabaseDate("2024-03-09 12:00:00.000");
}

void QueryLibrary::add(const NoteSpec& spec) {
  database.pool()->write([&](Database& db) {
    Note note;
    note.id = spec.id;
    note.createdAt = spec.createdAt.value_or(spec.modifiedAt);
    note.modifiedAt = spec.modifiedAt;
    note.isPinnedGlobal = spec.pinnedGlobal;
    note.text = spec.text;
    records::insert(db, note);
    NoteIndexer::index(spec.id, spec.text, db);
    if (spec.locked) {
      // Locking keeps the derived title and tags and drops the rest.
      db.execute("UPDATE note SET isLocked = 1, text = '' WHERE id = ?", {spec.id});
      NoteIndexer::index(spec.id, spec.text, db);
    }
    db.execute("UPDATE note SET location = ?, deletedAt = ? WHERE id = ?",
               {spec.location, spec.deleted ? std::optional<Date>(spec.modifiedAt) : std::nullopt, spec.id});
    for (const auto& key : spec.pinnedInTags) {
      db.execute("INSERT INTO note_pin (noteId, tagId) SELECT ?, id FROM tag WHERE pathKey = ?", {spec.id, key});
    }
  });
}

void QueryLibrary::execute(const std::string& sql, const StatementArguments& arguments) {
  database.pool()->write([&](Database& db) { db.execute(sql, arguments); });
}

std::vector<std::string> ids(const std::vector<NoteListItem>& items) {
  std::vector<std::string> result;
  for (const auto& item : items) result.push_back(item.id);
  return result;
}

}  // namespace ravo::testing
