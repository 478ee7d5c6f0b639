#include "BenchLibrary.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Search/SearchText.h"

namespace ravo::bench {
namespace {

// Written last, so a kept folder whose build was interrupted is built again.
constexpr const char* kReadyMarker = "bench-library-ready";

// Ids depend only on the note's number, so a kept library gives the same ids.
std::string noteID(int i) {
  char id[40];
  std::snprintf(id, sizeof id, "0190%04x-0000-7000-8000-%012x", i / 0x10000, i);
  return id;
}

void build(const std::filesystem::path& database, int noteCount) {
  AppDatabase library(database);
  std::mt19937 random(20261217);
  const auto& words = benchVocabulary();
  const Date start = std::chrono::system_clock::now() - std::chrono::hours(24 * 365);
  library.pool()->write([&](Database& db) {
    const std::vector<std::string> tags = {"work", "work/meetings", "home", "reading", "ideas"};
    std::vector<std::string> tagIDs;
    for (const std::string& tag : tags) {
      tagIDs.push_back(newTimeOrderedID(start));
      db.execute("INSERT INTO tag (id, pathKey, displayPath) VALUES (?, ?, ?)", {tagIDs.back(), tag, tag});
    }
    Statement note = db.prepare(
        "INSERT INTO note (id, text, title, titleKey, subtitle, createdAt, modifiedAt, location) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 'notes')");
    Statement search = db.prepare(
        "INSERT INTO note_search_content (rowid, noteId, title, body) SELECT rowid, id, ?, ? FROM note WHERE id = ?");
    Statement link = db.prepare("INSERT INTO note_tag (noteId, tagId, isDirect) VALUES (?, ?, ?)");
    Statement stats = db.prepare("INSERT INTO note_stats (noteId, openTodos, doneTodos, isEmpty) VALUES (?, ?, ?, 0)");
    for (int i = 0; i < noteCount; ++i) {
      const Date created = start + std::chrono::seconds(i * 600);
      const std::string id = noteID(i);
      const std::string title = "Note " + std::to_string(i) + " about " + words[random() % words.size()];
      std::string body;
      for (int w = 0; w < 120; ++w) {
        body += words[random() % words.size()];
        body += (w % 15 == 14) ? "\n" : " ";
      }
      if (i % 100 == 7) body += std::string(kRareWord) + " sighting\n";
      std::string text = "# " + title + "\n" + body;
      const int tag = i % 2 == 0 ? static_cast<int>(random() % tags.size()) : -1;
      if (tag >= 0) text += "\n#" + tags[static_cast<std::size_t>(tag)] + "\n";
      const std::string date = formatDatabaseDate(created);
      note.execute({id, text, title, title, body.substr(0, 80), date, date});
      search.execute({SearchText::fold(title), SearchText::fold(text), id});
      stats.execute({id, static_cast<std::int64_t>(i % 3), static_cast<std::int64_t>(i % 2)});
      if (tag >= 0) {
        link.execute({id, tagIDs[static_cast<std::size_t>(tag)], true});
        if (tags[static_cast<std::size_t>(tag)] == "work/meetings") link.execute({id, tagIDs[0], false});
      }
    }
  });
  // One transaction of the whole library leaves every page in the write-ahead
  // log, which each later process would read through at open; a library in
  // use has had its log checkpointed long since.
  library.pool()->writeWithoutTransaction([](Database& db) { (void)db.fetchOne("PRAGMA wal_checkpoint(TRUNCATE)"); });
}

}  // namespace

const std::vector<std::string>& benchVocabulary() {
  static const std::vector<std::string> words = {
      "meeting", "garden",  "river",   "project", "budget",  "travel", "recipe", "window", "planet",  "signal",
      "harvest", "lantern", "copper",  "meadow",  "thunder", "violet", "anchor", "marble", "compass", "orchard",
      "pepper",  "silver",  "journal", "kettle",  "harbor",  "canvas", "forest", "ember",  "glacier", "saddle"};
  return words;
}

BenchLibrary::BenchLibrary(const std::string& name, int noteCount) : middleNoteID_(noteID(noteCount / 2)) {
  if (const char* kept = std::getenv("RAVONOTES_BENCH_LIBRARY"); kept && *kept) {
    root_ = kept;
    keep_ = true;
  } else {
    root_ = std::filesystem::temp_directory_path() / ("ravonotes-bench-" + name + "-" + std::to_string(::getpid()));
  }
  database_ = AppPaths(root_).database();
  if (keep_ && std::filesystem::exists(root_ / kReadyMarker)) return;
  std::filesystem::remove_all(root_);
  std::filesystem::create_directories(root_);
  const auto started = std::chrono::steady_clock::now();
  build(database_, noteCount);
  std::ofstream(root_ / kReadyMarker) << noteCount << "\n";
  std::cerr << "built a library of " << noteCount << " notes in "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
            << " s\n";
}

BenchLibrary::~BenchLibrary() {
  if (keep_) return;
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    if (!run.error_occurred && run.run_type == Run::RT_Iteration)
      times_[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
}

void RatioReporter::printRatios(
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>>& pairs) const {
  for (const auto& [label, names] : pairs) {
    auto measured = times_.find(names.first);
    auto floor = times_.find(names.second);
    if (measured == times_.end() || floor == times_.end() || floor->second <= 0) continue;
    std::cout << "ratio " << label << ": " << measured->second / floor->second << "\n";
  }
}

}  // namespace ravo::bench
