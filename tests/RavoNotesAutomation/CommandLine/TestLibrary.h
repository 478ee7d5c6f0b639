#pragma once
// A small library on disk for running whole commands against, and a runner
// that captures what a command line prints.
#include <chrono>
#include <string>
#include <vector>

#include "CommandLineTestSupport.h"
#include "RavoNotesAutomation/CommandLine/CommandRun.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

struct NoteOptions {
  NoteLocation location = NoteLocation::notes;
  bool pinned = false;
  bool locked = false;
};

class TestLibrary {
 public:
  TestLibrary() : paths_(folder_.path() / "Library"), database_(open(paths_)) {}

  [[nodiscard]] const AppPaths& paths() const { return paths_; }
  [[nodiscard]] AppDatabase& database() { return database_; }

  // Adds a note with every derived row; each note is a minute newer than the last.
  std::string addNote(const std::string& text, NoteOptions options = {}) {
    const Date created = base_ + std::chrono::minutes(++count_);
    const std::string id = newTimeOrderedID(created);
    const std::string date = formatDatabaseDate(created);
    database_.pool()->write([&](Database& db) {
      // A locked note keeps the title it had; the indexer derives the rest.
      std::string title = text.substr(0, text.find('\n'));
      if (title.rfind("# ", 0) == 0) title.erase(0, 2);
      db.execute(
          "INSERT INTO note (id, text, title, titleKey, createdAt, modifiedAt, location, isPinnedGlobal, isLocked) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
          {id, text, title, TitleKey::make(title), date, date, std::string(rawValue(options.location)), options.pinned,
           options.locked});
      (void)NoteIndexer::index(id, text, db);
    });
    return id;
  }

  // Pins a note within one of its tags.
  void pinInTag(const std::string& noteId, const std::string& pathKey) {
    database_.pool()->write([&](Database& db) {
      db.execute("INSERT INTO note_pin (noteId, tagId) SELECT ?, id FROM tag WHERE pathKey = ?", {noteId, pathKey});
    });
  }

  // What commands download with; none (the default) means no network.
  std::shared_ptr<URLFetcher> fetcher;

  // Runs `ravonotes --data-dir <library> words...`.
  CommandResult run(const std::vector<std::string>& words, const std::string& input = "", bool stdinIsTTY = false) {
    MemoryIO memory;
    *memory.input = input;
    memory.stdinIsTTY = stdinIsTTY;
    std::vector<std::string> arguments = {"ravonotes", "--data-dir", paths_.root().string()};
    arguments.insert(arguments.end(), words.begin(), words.end());
    AutomationContext context = AutomationContext::isolated(base_ + std::chrono::hours(24 * 30));
    context.fetcher = fetcher;
    int status = RavoNotesCLI::run(arguments, context, memory.io());
    return {status, *memory.out, *memory.err};
  }

 private:
  static AppDatabase open(const AppPaths& paths) {
    paths.createDirectories();
    return AppDatabase(paths.database());
  }

  TemporaryDirectory folder_;
  AppPaths paths_;
  AppDatabase database_;
  Date base_ = *parseDatabaseDate("2026-03-01 09:00:00.000");
  int count_ = 0;
};

}  // namespace ravo::testing
