#pragma once
// An in-memory library with helpers to put notes, tags and pins into it.
#include <chrono>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo::testing {

inline std::chrono::system_clock::time_point at(std::int64_t seconds) {
  return std::chrono::system_clock::time_point{} + std::chrono::seconds(seconds);
}

struct LibraryFixture {
  AppDatabase database = AppDatabase::inMemory();

  template <class Body>
  auto write(Body&& body) {
    return database.pool()->write(std::forward<Body>(body));
  }
  template <class Body>
  auto read(Body&& body) {
    return database.pool()->read(std::forward<Body>(body));
  }

  // Inserts a note; `tags` are linked directly, their ancestors indirectly.
  Note addNote(const std::string& id, const std::string& text, const std::vector<std::string>& tags = {},
               std::int64_t modified = 1000) {
    Note note;
    note.id = id;
    note.text = text;
    note.title = text.substr(0, text.find('\n'));
    note.titleKey = TitleKey::make(note.title);
    note.createdAt = at(500);
    note.modifiedAt = at(modified);
    write([&](Database& db) {
      records::insert(db, note);
      for (const auto& tag : tags) {
        const auto ancestors = TagScanner::ancestorPaths(tag);
        for (const auto& path : ancestors) {
          const std::string key = CanonicalKey::make(path);
          db.execute("INSERT OR IGNORE INTO tag (id, pathKey, displayPath) VALUES (?, ?, ?)",
                     {"tag-" + key, key, path});
          db.execute("INSERT OR REPLACE INTO note_tag (noteId, tagId, isDirect) VALUES (?, ?, ?)",
                     {id, "tag-" + key, path == tag});
        }
      }
    });
    return note;
  }

  void execute(const std::string& sql, const StatementArguments& arguments = {}) {
    write([&](Database& db) { db.execute(sql, arguments); });
  }
};

}  // namespace ravo::testing
