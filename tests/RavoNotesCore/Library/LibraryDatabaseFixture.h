#pragma once
// An in-memory library database with helpers that write the rows the note
// indexer would write (notes, headings, tags and their note_tag rows).
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/Library/Workspace.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo::testing {

class LibraryDatabaseFixture : public ::testing::Test {
 protected:
  template <typename Body>
  auto write(Body&& body) {
    return database_.pool()->write(std::forward<Body>(body));
  }
  template <typename Body>
  auto read(Body&& body) {
    return database_.pool()->read(std::forward<Body>(body));
  }

  static Date at(int seconds) { return Date(std::chrono::seconds(1'700'000'000 + seconds)); }

  Note addNote(const std::string& id, const std::string& title, Date modifiedAt,
               NoteLocation location = NoteLocation::notes, std::optional<Date> deletedAt = std::nullopt) {
    Note note;
    note.id = id;
    note.title = title;
    note.titleKey = TitleKey::make(title);
    note.text = title;
    note.createdAt = at(0);
    note.modifiedAt = modifiedAt;
    note.location = location;
    note.deletedAt = deletedAt;
    write([&](Database& db) { records::insert(db, note); });
    return note;
  }

  void addHeadings(const std::string& noteId, const std::vector<std::string>& texts) {
    write([&](Database& db) {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        db.execute("INSERT INTO heading (noteId, ordinal, level, text, line) VALUES (?, ?, 1, ?, ?)",
                   {noteId, static_cast<std::int64_t>(i), texts[i], static_cast<std::int64_t>(i + 2)});
      }
    });
  }

  // A tag row for the path and each ancestor, as the indexer makes them.
  void addTag(const std::string& path, bool pinned = false) {
    write([&](Database& db) {
      for (const std::string& ancestor : TagScanner::ancestorPaths(path)) {
        bool isPath = ancestor == path;
        db.execute(
            "INSERT INTO tag (id, pathKey, displayPath, isPinned) VALUES (?, ?, ?, ?) "
            "ON CONFLICT(pathKey) DO UPDATE SET isPinned = isPinned OR excluded.isPinned",
            {"tag:" + Workspace::pathKey(ancestor), Workspace::pathKey(ancestor), ancestor, isPath && pinned});
      }
    });
  }

  void tagNote(const std::string& noteId, const std::string& path) {
    addTag(path);
    write([&](Database& db) {
      for (const std::string& ancestor : TagScanner::ancestorPaths(path)) {
        db.execute("INSERT OR IGNORE INTO note_tag (noteId, tagId, isDirect) VALUES (?, ?, ?)",
                   {noteId, "tag:" + Workspace::pathKey(ancestor), ancestor == path});
      }
    });
  }

  void deleteTag(const std::string& path) {
    write([&](Database& db) { db.execute("DELETE FROM tag WHERE pathKey = ?", {Workspace::pathKey(path)}); });
  }

  AppDatabase database_ = AppDatabase::inMemory();
};

}  // namespace ravo::testing
