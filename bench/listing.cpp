// The note listing behind the tool's list and search and the MCP server's
// list_notes and search_notes, on 50,000 generated notes: the first page of 50
// in the default order for a rare word, a common word, a phrase and a tag, and
// the whole list, each next to its floor on the same database (the bare FTS5
// MATCH, the bare note_tag lookup, the bare select of the printed columns).
// After the runs the program prints the ratio listing / floor of each pair.
//
//   build/release/bench/bench_listing [--benchmark_min_time=...]
//
// The library is built once per run in a temporary folder and removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Queries/NoteListing.h"
#include "RavoNotesCore/Search/SearchParser.h"

namespace {

using namespace ravo;

constexpr int kNoteCount = 50'000;

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = {
      "meeting", "garden",  "river",   "project", "budget",  "travel", "recipe", "window", "planet",  "signal",
      "harvest", "lantern", "copper",  "meadow",  "thunder", "violet", "anchor", "marble", "compass", "orchard",
      "pepper",  "silver",  "journal", "kettle",  "harbor",  "canvas", "forest", "ember",  "glacier", "saddle"};
  return words;
}

std::unique_ptr<AppDatabase> gDatabase;

// Titles, paragraphs of words, a rare word in one note of a hundred, tags on
// half the notes with their note_tag links, to-do counts.
void buildLibrary(AppDatabase& database) {
  std::mt19937 random(20261218);
  const auto& words = vocabulary();
  const Date start = std::chrono::system_clock::now() - std::chrono::hours(24 * 365);
  database.pool()->write([&](Database& db) {
    const std::vector<std::string> tags = {"work", "work/meetings", "home", "reading", "ideas"};
    std::vector<std::string> tagIDs;
    for (const std::string& tag : tags) {
      tagIDs.push_back(newTimeOrderedID(start));
      db.execute("INSERT INTO tag (id, pathKey, displayPath) VALUES (?, ?, ?)", {tagIDs.back(), tag, tag});
    }
    Statement note = db.prepare(
        "INSERT INTO note (id, text, title, titleKey, subtitle, createdAt, modifiedAt, location) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 'notes')");
    Statement search = db.prepare("INSERT INTO note_search_content (noteId, title, body) VALUES (?, ?, ?)");
    Statement link = db.prepare("INSERT INTO note_tag (noteId, tagId, isDirect) VALUES (?, ?, ?)");
    Statement stats = db.prepare("INSERT INTO note_stats (noteId, openTodos, doneTodos, isEmpty) VALUES (?, ?, ?, 0)");
    for (int i = 0; i < kNoteCount; ++i) {
      const Date created = start + std::chrono::seconds(i * 600);
      const std::string id = newTimeOrderedID(created);
      const std::string title = "Note " + std::to_string(i) + " about " + words[random() % words.size()];
      std::string body;
      for (int w = 0; w < 120; ++w) {
        body += words[random() % words.size()];
        body += (w % 15 == 14) ? "\n" : " ";
      }
      if (i % 100 == 7) body += "zephyrine sighting\n";
      std::string text = "# " + title + "\n" + body;
      const int tag = i % 2 == 0 ? static_cast<int>(random() % tags.size()) : -1;
      if (tag >= 0) text += "\n#" + tags[static_cast<std::size_t>(tag)] + "\n";
      const std::string date = formatDatabaseDate(created);
      note.execute({id, text, title, title, body.substr(0, 80), date, date});
      search.execute({id, title, text});
      stats.execute({id, static_cast<std::int64_t>(i % 3), static_cast<std::int64_t>(i % 2)});
      if (tag >= 0) {
        link.execute({id, tagIDs[static_cast<std::size_t>(tag)], true});
        if (tags[static_cast<std::size_t>(tag)] == "work/meetings") link.execute({id, tagIDs[0], false});
      }
    }
  });
}

// The tool's default fields of a search (id, title, tags, length, matches).
NoteListingRequest firstPage(std::optional<std::string> search) {
  NoteListingRequest request;
  request.location = NoteLocation::notes;
  request.order = {{ListingOrderKey::Column::pinned, true}, {ListingOrderKey::Column::modified, true}};
  request.limit = 50;
  request.fields.tags = true;
  request.fields.length = true;
  request.wantsTotal = false;
  if (search) request.search = ListingSearch{SearchParser::parse(*search, "en_US"), std::chrono::system_clock::now()};
  return request;
}

void runListing(benchmark::State& state, const NoteListingRequest& request) {
  for (auto _ : state) {
    gDatabase->pool()->read([&](Database& db) { benchmark::DoNotOptimize(fetchNoteListing(request, db).rows.size()); });
  }
}

void runSQL(benchmark::State& state, const char* sql, const StatementArguments& arguments) {
  for (auto _ : state) {
    gDatabase->pool()->read([&](Database& db) {
      std::size_t rows = 0;
      db.forEach(sql, arguments, [&](const Row&) { ++rows; });
      benchmark::DoNotOptimize(rows);
    });
  }
}

const char* const kBareMatch = "SELECT rowid FROM note_fts WHERE note_fts MATCH ?";
const char* const kBareTag = "SELECT nt.noteId FROM note_tag nt JOIN tag t ON t.id = nt.tagId WHERE t.pathKey = ?";
const char* const kBareList =
    "SELECT n.id, n.title, octet_length(n.text) FROM note n WHERE n.deletedAt IS NULL AND n.location = 'notes'";

void BM_Listing_Rare(benchmark::State& state) {
  runListing(state, firstPage("zephyrine"));
}
void BM_Floor_Rare(benchmark::State& state) {
  runSQL(state, kBareMatch, {std::string("zephyrine")});
}
void BM_Listing_Common(benchmark::State& state) {
  runListing(state, firstPage("garden"));
}
void BM_Floor_Common(benchmark::State& state) {
  runSQL(state, kBareMatch, {std::string("garden")});
}
void BM_Listing_Phrase(benchmark::State& state) {
  runListing(state, firstPage("\"garden river\""));
}
void BM_Floor_Phrase(benchmark::State& state) {
  runSQL(state, kBareMatch, {std::string("\"garden river\"")});
}
void BM_Listing_Tag(benchmark::State& state) {
  NoteListingRequest request = firstPage(std::nullopt);
  request.tagKey = "work";
  runListing(state, request);
}
void BM_Floor_Tag(benchmark::State& state) {
  runSQL(state, kBareTag, {std::string("work")});
}
void BM_Listing_All(benchmark::State& state) {
  NoteListingRequest request = firstPage(std::nullopt);
  request.limit.reset();
  runListing(state, request);
}
void BM_Floor_All(benchmark::State& state) {
  runSQL(state, kBareList, {});
}

BENCHMARK(BM_Listing_Rare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Rare)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing_Common)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Common)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing_Phrase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Phrase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing_Tag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Tag)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing_All)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_All)->Unit(benchmark::kMillisecond);

// Prints the usual table and remembers each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("ravonotes-bench-listing-" + std::to_string(::getpid()));
  std::filesystem::create_directories(root);
  gDatabase = std::make_unique<AppDatabase>(root / "library.sqlite");
  buildLibrary(*gDatabase);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"Rare", "Common", "Phrase", "Tag", "All"}) {
    auto listing = reporter.times.find(std::string("BM_Listing_") + name);
    auto floor = reporter.times.find(std::string("BM_Floor_") + name);
    if (listing == reporter.times.end() || floor == reporter.times.end() || floor->second <= 0) continue;
    std::cout << "ratio listing/floor " << name << ": " << listing->second / floor->second << "\n";
  }
  gDatabase.reset();
  std::filesystem::remove_all(root);
  benchmark::Shutdown();
  return 0;
}
