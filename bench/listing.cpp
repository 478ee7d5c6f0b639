// The note listing behind the tool's list and search and the MCP server's
// list_notes and search_notes, on 50,000 generated notes: the first page of 50
// in the default order for a rare word, a common word, a phrase and a tag, and
// the whole list, each next to its floor on the same database (the bare FTS5
// MATCH on the index the search uses, the bare note_tag lookup, the bare
// select of the printed fields in the list's order).
// After the runs the program prints the ratio listing / floor of each pair.
//
//   build/release/bench/bench_listing [--benchmark_min_time=...]
//
// The library is shared with bench_cli (support/BenchLibrary.h): built once
// per run in a temporary folder, or kept in RAVONOTES_BENCH_LIBRARY.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchLibrary.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Queries/NoteListing.h"
#include "RavoNotesCore/Search/SearchParser.h"

namespace {

using namespace ravo;

std::unique_ptr<AppDatabase> gDatabase;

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

// Words, and phrases with spaces, are searched as substrings through the
// trigram index: each floor is the same MATCH on it.
const char* const kBareTrigramMatch = "SELECT rowid FROM note_fts_trigram WHERE note_fts_trigram MATCH ?";
const char* const kBareTag = "SELECT nt.noteId FROM note_tag nt JOIN tag t ON t.id = nt.tagId WHERE t.pathKey = ?";
// The printed fields of the whole list (id, title, direct tags, length) in its order.
const char* const kBareList =
    "SELECT n.id, n.title, (SELECT group_concat(t.displayPath) FROM note_tag nt JOIN tag t ON t.id = nt.tagId "
    "WHERE nt.noteId = n.id AND nt.isDirect), octet_length(n.text) FROM note n "
    "WHERE n.deletedAt IS NULL AND n.location = 'notes' ORDER BY n.isPinnedGlobal DESC, n.modifiedAt DESC, n.id ASC";

std::string quoted(const char* word) {
  return std::string("\"") + word + "\"";
}

void BM_Listing_Rare(benchmark::State& state) {
  runListing(state, firstPage(bench::kRareWord));
}
void BM_Floor_Rare(benchmark::State& state) {
  runSQL(state, kBareTrigramMatch, {quoted(bench::kRareWord)});
}
void BM_Listing_Common(benchmark::State& state) {
  runListing(state, firstPage(bench::kCommonWord));
}
void BM_Floor_Common(benchmark::State& state) {
  runSQL(state, kBareTrigramMatch, {quoted(bench::kCommonWord)});
}
void BM_Listing_Phrase(benchmark::State& state) {
  runListing(state, firstPage(bench::kPhrase));
}
void BM_Floor_Phrase(benchmark::State& state) {
  runSQL(state, kBareTrigramMatch, {std::string(bench::kPhrase)});
}
void BM_Listing_Tag(benchmark::State& state) {
  NoteListingRequest request = firstPage(std::nullopt);
  request.tagKey = bench::kTagKey;
  runListing(state, request);
}
void BM_Floor_Tag(benchmark::State& state) {
  runSQL(state, kBareTag, {std::string(bench::kTagKey)});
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  {
    bench::BenchLibrary library("listing");
    gDatabase = std::make_unique<AppDatabase>(library.database());
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> pairs;
    for (const char* name : {"Rare", "Common", "Phrase", "Tag", "All"}) {
      pairs.push_back(
          {std::string("listing/floor ") + name, {std::string("BM_Listing_") + name, std::string("BM_Floor_") + name}});
    }
    reporter.printRatios(pairs);
    gDatabase.reset();
  }
  benchmark::Shutdown();
  return 0;
}
