#include "TestSupport/LibraryBuilder.h"

#include "RavoNotesCore/Database/NoteIndexer.h"

namespace ravo::testing {
namespace {

AppDatabase openLibrary(const AppPaths& paths) {
  paths.createDirectories();
  return AppDatabase(paths.database());
}

}  // namespace

LibraryBuilder::LibraryBuilder(Date start)
    : paths_(folder_.path() / "Library"),
      database_(openLibrary(paths_)),
      store_(database_, std::nullopt, paths_),
      last_(start) {}

std::string LibraryBuilder::addNote(std::string_view text, const NoteSeed& seed) {
  last_ += std::chrono::minutes(1);
  const std::string id = store_.write([&](Database& db) {
    const Note note = NoteStore::insertNote(db, seed.id, text, last_, std::nullopt);
    if (seed.locked) {
      // A locked note's text is kept out of the search index and its derived rows.
      db.execute("UPDATE note SET isLocked = 1 WHERE id = ?", {note.id});
      NoteIndexer::index(note.id, note.text, db);
    }
    return note.id;
  });
  switch (seed.location) {
    case NoteLocation::notes:
      break;
    case NoteLocation::trash:
      store_.trash({id}, last_);
      break;
    case NoteLocation::archive:
      store_.archive({id}, last_);
      break;
  }
  if (seed.pinned) store_.setPinned({id}, true, std::nullopt);
  for (const std::string& tag : seed.pinnedInTags) store_.setPinned({id}, true, tag);
  return id;
}

}  // namespace ravo::testing
