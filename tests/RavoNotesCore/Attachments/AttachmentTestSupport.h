#pragma once
// A library with an attachments folder and a database, for the attachment tests.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/Record.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::attachments::testing {

namespace stdfs = std::filesystem;

inline std::vector<std::string> listing(const stdfs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (stdfs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Each placed file of a note folder with its content, sorted by name.
inline std::vector<std::pair<std::string, std::string>> contents(const stdfs::path& folder) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& name : listing(folder)) out.emplace_back(name, ravo::testing::readText(folder / name));
  return out;
}

inline Note makeNote(const std::string& id, const std::string& text = "Title") {
  Note note;
  note.id = id;
  note.text = text;
  note.title = text;
  note.titleKey = text;
  note.createdAt = std::chrono::system_clock::now();
  note.modifiedAt = note.createdAt;
  return note;
}

inline void insertNote(const AppDatabase& database, const std::string& id, const std::string& text = "Title") {
  database.pool()->write([&](Database& db) { records::insert(db, makeNote(id, text)); });
}

inline std::vector<std::string> batchRows(const AppDatabase& database) {
  return database.pool()->read(
      [](Database& db) { return db.fetchValues<std::string>("SELECT id FROM staging_batch ORDER BY rowid"); });
}

}  // namespace ravo::attachments::testing
