#pragma once
// A note writer for tests: writes text straight into the in-memory library
// with the revision check and the guard stages of a real store write, and
// keeps the note's title and tag links in step with its text.
#include <atomic>

#include "LibraryFixture.h"
#include "RavoNotesAutomation/Service/AutomationError.h"
#include "RavoNotesAutomation/Service/NoteWriter.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo::testing {

inline void relinkTags(Database& db, const std::string& id, const std::string& text) {
  db.execute("DELETE FROM note_tag WHERE noteId = ?", {id});
  for (const auto& tag : NoteParser::metadata(text).tags) {
    for (const auto& path : TagScanner::ancestorPaths(tag)) {
      const std::string key = CanonicalKey::make(path);
      db.execute("INSERT OR IGNORE INTO tag (id, pathKey, displayPath) VALUES (?, ?, ?)", {"tag-" + key, key, path});
      db.execute("INSERT OR REPLACE INTO note_tag (noteId, tagId, isDirect) VALUES (?, ?, ?)",
                 {id, "tag-" + key, path == tag});
    }
  }
}

// Changes a note as another writer would: new text, next revision.
inline void changeBehindTheService(LibraryFixture& library, const std::string& id, const std::string& text) {
  library.write([&](Database& db) {
    const std::string title = text.substr(0, text.find('\n'));
    db.execute("UPDATE note SET text = ?, title = ?, titleKey = ?, revision = revision + 1 WHERE id = ?",
               {text, title, TitleKey::make(title), id});
    relinkTags(db, id, text);
  });
}

class TestNoteWriter : public NoteWriter {
 public:
  explicit TestNoteWriter(AppDatabase database) : database_(std::move(database)) {}

  Note updateText(const TextUpdate& update, const WriteGuard& guard) override {
    ++calls;
    return database_.pool()->write([&](Database& db) {
      if (guard) guard(db, WriteStage::begin);
      const auto revision = db.fetchValue<std::int64_t>("SELECT revision FROM note WHERE id = ?", {update.id});
      if (!revision) throw AutomationError(ErrorCode::noteNotFound, "Note not found: " + update.id);
      if (*revision != update.expectedRevision) throw RevisionConflict(*revision);
      const std::string title = update.text.substr(0, update.text.find('\n'));
      db.execute("UPDATE note SET text = ?, title = ?, titleKey = ?, revision = revision + 1 WHERE id = ?",
                 {update.text, title, TitleKey::make(title), update.id});
      if (!update.preservingModifiedDate) {
        db.execute("UPDATE note SET modifiedAt = ? WHERE id = ?", {update.now, update.id});
      }
      relinkTags(db, update.id, update.text);
      if (guard) guard(db, WriteStage::beforeCommit);
      return Note::fromRow(*db.fetchOne("SELECT * FROM note WHERE id = ?", {update.id}));
    });
  }

  std::atomic<int> calls{0};

 private:
  AppDatabase database_;
};

}  // namespace ravo::testing
