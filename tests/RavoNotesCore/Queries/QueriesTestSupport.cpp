#include "QueriesTestSupport.h"

#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/NoteIndexer.h"

namespace ravo::testing {

Date queryNow() {
  return *parseDatabaseDate("2024-03-09 12:00:00.000");
}

QueryLibrary::QueryLibrary()
    : database(AppDatabase::inMemory()), store(database, std::nullopt, AppPaths(folder.path() / "Library")) {}

void QueryLibrary::add(const NoteSpec& spec) {
  const Date created = spec.createdAt.value_or(spec.modifiedAt);
  store.write([&](Database& db) {
    (void)NoteStore::insertNote(db, spec.id, spec.text, created, std::nullopt);
    if (spec.modifiedAt != created) {
      db.execute("UPDATE note SET modifiedAt = ? WHERE id = ?", {spec.modifiedAt, spec.id});
    }
  });
  if (spec.location == "trash") {
    store.trash({spec.id}, spec.modifiedAt);
  } else if (spec.location == "archive") {
    store.archive({spec.id}, spec.modifiedAt);
  }
  if (spec.pinnedGlobal) store.setPinned({spec.id}, true, std::nullopt);
  for (const auto& tag : spec.pinnedInTags) store.setPinned({spec.id}, true, tag);
  if (spec.locked || spec.deleted) {
    database.pool()->write([&](Database& db) {
      if (spec.locked) {
        // Locking keeps the derived title and tags and drops the rest.
        db.execute("UPDATE note SET isLocked = 1, text = '' WHERE id = ?", {spec.id});
        NoteIndexer::index(spec.id, spec.text, db);
      }
      if (spec.deleted) db.execute("UPDATE note SET deletedAt = ? WHERE id = ?", {spec.modifiedAt, spec.id});
    });
  }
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
