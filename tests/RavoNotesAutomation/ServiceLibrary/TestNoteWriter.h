#pragma once
// A note writer for tests: writes text straight into the in-memory library
// with the revision check and the guard stages of a real store write, and
// keeps the note's title and tag links in step with its text.
#include <atomic>

#include "LibraryFixture.h"
#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/NoteWriter.h"
#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesCore/Model/StoreError.h"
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
      if (*revision != update.expectedRevision) throw StoreError::revisionConflict(*revision);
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

  // Counts as a call only when it writes.
  Note changeText(const std::string& id, const TextChange& change, std::chrono::system_clock::time_point now,
                  bool preservingModifiedDate, const WriteGuard& guard) override {
    return database_.pool()->write([&](Database& db) {
      if (guard) guard(db, WriteStage::begin);
      auto row = db.fetchOne("SELECT * FROM note WHERE id = ?", {id});
      if (!row) throw AutomationError(ErrorCode::noteNotFound, "Note not found: " + id);
      const Note stored = Note::fromRow(*row);
      const std::optional<std::string> text = change(stored, db);
      if (!text) return stored;
      ++calls;
      const std::string title = text->substr(0, text->find('\n'));
      db.execute("UPDATE note SET text = ?, title = ?, titleKey = ?, revision = revision + 1 WHERE id = ?",
                 {*text, title, TitleKey::make(title), id});
      if (!preservingModifiedDate) db.execute("UPDATE note SET modifiedAt = ? WHERE id = ?", {now, id});
      relinkTags(db, id, *text);
      if (guard) guard(db, WriteStage::beforeCommit);
      return Note::fromRow(*db.fetchOne("SELECT * FROM note WHERE id = ?", {id}));
    });
  }

  Note create(const std::string& text, std::chrono::system_clock::time_point now, std::optional<CaptureSource>,
              const WriteGuard& guard) override {
    ++calls;
    return database_.pool()->write([&](Database& db) {
      if (guard) guard(db, WriteStage::begin);
      Note note;
      note.id = "new-" + std::to_string(++created);
      note.text = text;
      note.title = NoteParser::metadata(text).title;
      note.titleKey = TitleKey::make(note.title);
      note.createdAt = note.modifiedAt = now;
      records::insert(db, note);
      relinkTags(db, note.id, text);
      if (guard) guard(db, WriteStage::beforeCommit);
      return note;
    });
  }

  // The expansion with the extra tags' line, stored as create() would.
  Note createFromTemplate(const TemplateCreation& creation, const WriteGuard& guard) override {
    std::string text = Templates::instantiate(creation.templateText, creation.context).text;
    const std::string line = StoreNoteWriter::newNoteTagLine(NoteParser::metadata(text).tags, creation.extraTags);
    if (!line.empty()) text = StoreNoteWriter::addingTagLine(line, text, creation.tagPosition == TagPosition::top);
    return create(text, creation.context.now, std::nullopt, guard);
  }

  void setPins(const std::string& noteId, bool pinned, const std::vector<std::string>& tagPaths, bool global,
               const WriteGuard& guard) override {
    ++calls;
    database_.pool()->write([&](Database& db) {
      if (guard) guard(db, WriteStage::begin);
      if (global) db.execute("UPDATE note SET isPinnedGlobal = ? WHERE id = ?", {pinned, noteId});
      for (const auto& path : tagPaths) {
        if (path.find('/') != std::string::npos) {
          throw AutomationError(ErrorCode::usage, "Only root tags can be pinned in the sidebar: " + path);
        }
        const std::string tagId = "tag-" + CanonicalKey::make(path);
        if (pinned) {
          db.execute("INSERT OR IGNORE INTO note_pin (noteId, tagId) VALUES (?, ?)", {noteId, tagId});
        } else {
          db.execute("DELETE FROM note_pin WHERE noteId = ? AND tagId = ?", {noteId, tagId});
        }
      }
      if (guard) guard(db, WriteStage::beforeCommit);
    });
  }

  std::optional<std::vector<std::string>> renameTag(const std::string& path, const std::string& newPath,
                                                    std::chrono::system_clock::time_point,
                                                    const WriteGuard& guard) override {
    return rewriteTag(path, "#" + newPath, guard);
  }
  std::optional<std::vector<std::string>> deleteTag(const std::string& path, std::chrono::system_clock::time_point,
                                                    const WriteGuard& guard) override {
    return rewriteTag(path, "", guard);
  }

  // Adds a tag line at the end, or takes "#path" out of the text.
  void changeTags(const TagChange& change, const WriteGuard& guard) override {
    ++calls;
    database_.pool()->write([&](Database& db) {
      if (guard) guard(db, WriteStage::begin);
      const auto stored = db.fetchValue<std::string>("SELECT text FROM note WHERE id = ?", {change.noteId});
      if (!stored) throw AutomationError(ErrorCode::noteNotFound, "Note not found: " + change.noteId);
      std::string text = *stored;
      for (const auto& path : change.paths) {
        if (change.adding) {
          text += "\n#" + path;
        } else if (const auto at = text.find("#" + path); at != std::string::npos) {
          text.erase(at, path.size() + 1);
        }
      }
      db.execute("UPDATE note SET text = ?, revision = revision + 1 WHERE id = ?", {text, change.noteId});
      relinkTags(db, change.noteId, text);
      if (guard) guard(db, WriteStage::beforeCommit);
    });
  }

  void move(const std::string& noteId, NoteLocation target, std::chrono::system_clock::time_point,
            const WriteGuard& guard) override {
    ++calls;
    database_.pool()->write([&](Database& db) {
      if (guard) guard(db, WriteStage::begin);
      db.execute("UPDATE note SET location = ?, revision = revision + 1 WHERE id = ?",
                 {std::string(rawValue(target)), noteId});
      if (db.changesCount() == 0) throw AutomationError(ErrorCode::noteNotFound, "Note not found: " + noteId);
      if (guard) guard(db, WriteStage::beforeCommit);
    });
  }

  void deletePermanently(const std::string& noteId) override {
    ++calls;
    database_.pool()->write([&](Database& db) { db.execute("DELETE FROM note WHERE id = ?", {noteId}); });
  }

  std::atomic<int> calls{0};
  int created = 0;

 private:
  // Replaces "#path" in every note using the tag (a plain text replacement,
  // enough for the simple texts of the tests).
  std::optional<std::vector<std::string>> rewriteTag(const std::string& path, const std::string& replacement,
                                                     const WriteGuard& guard) {
    ++calls;
    return database_.pool()->write([&](Database& db) -> std::optional<std::vector<std::string>> {
      if (guard) guard(db, WriteStage::begin);
      const std::string key = CanonicalKey::make(path);
      if (!db.fetchValue<std::string>("SELECT id FROM tag WHERE pathKey = ?", {key})) return std::nullopt;
      std::vector<std::string> changed;
      for (const auto& row :
           db.fetchAll("SELECT DISTINCT n.id, n.text FROM note n JOIN note_tag nt ON nt.noteId = n.id "
                       "JOIN tag t ON t.id = nt.tagId WHERE t.pathKey = ?",
                       {key})) {
        std::string text = row.get<std::string>(1);
        const std::string from = "#" + path;
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + replacement.size())) {
          text.replace(at, from.size(), replacement);
        }
        const std::string id = row.get<std::string>(0);
        db.execute("UPDATE note SET text = ?, revision = revision + 1 WHERE id = ?", {text, id});
        relinkTags(db, id, text);
        changed.push_back(id);
      }
      if (guard) guard(db, WriteStage::beforeCommit);
      return changed;
    });
  }

  AppDatabase database_;
};

}  // namespace ravo::testing
