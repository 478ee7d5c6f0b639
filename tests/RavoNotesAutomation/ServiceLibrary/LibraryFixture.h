#pragma once
// An in-memory library filled through the note store.
#include <chrono>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

inline std::chrono::system_clock::time_point at(std::int64_t seconds) {
  return std::chrono::system_clock::time_point{} + std::chrono::seconds(seconds);
}

struct LibraryFixture {
  TemporaryDirectory folder{"ravo-service-library"};
  AppDatabase database = AppDatabase::inMemory();
  NoteStore store{database, std::nullopt, AppPaths(folder.path())};

  template <class Body>
  auto write(Body&& body) {
    return database.pool()->write(std::forward<Body>(body));
  }
  template <class Body>
  auto read(Body&& body) {
    return database.pool()->read(std::forward<Body>(body));
  }

  // Inserts a note through the store, which derives its title, tags and the
  // rest from the text; created at 500 s, last edited at `modified` seconds.
  Note addNote(const std::string& id, const std::string& text, std::int64_t modified = 1000) {
    return store.write([&](Database& db) {
      (void)NoteStore::insertNote(db, id, text, at(500), std::nullopt);
      db.execute("UPDATE note SET modifiedAt = ? WHERE id = ?", {at(modified), id});
      return *NoteStore::fetchNote(db, id);
    });
  }

  void execute(const std::string& sql, const StatementArguments& arguments = {}) {
    write([&](Database& db) { db.execute(sql, arguments); });
  }
};

}  // namespace ravo::testing
