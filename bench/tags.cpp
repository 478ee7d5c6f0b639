// Cost of hostile or merely large tag input as it grows: indexing a note whose
// text holds one very deep tag path, adding many tags to one note in one
// command, and making the tag line of a new note from many tags. Each should
// grow linearly with the input; the reported complexity fit says whether it
// does.
//
//   build/release/bench/bench_tags [--benchmark_min_time=...]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/Queries/NoteListing.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace {

using namespace ravo;

void insertNote(AppDatabase& database, const std::string& id, const std::string& text) {
  Note note;
  note.id = id;
  note.text = text;
  note.title = "Tags";
  note.titleKey = TitleKey::make(note.title);
  note.createdAt = note.modifiedAt = std::chrono::system_clock::now();
  database.pool()->write([&](Database& db) { records::insert(db, note); });
}

// A fresh private folder for one store; removed by the caller.
std::filesystem::path temporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "ravo-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  return pattern;
}

std::vector<std::string> tagNames(std::int64_t count) {
  std::vector<std::string> names;
  for (std::int64_t i = 0; i < count; ++i) names.push_back("topic" + std::to_string(i));
  return names;
}

// "#a/a/.../a" with the given number of levels.
void BM_IndexDeepTagPath(benchmark::State& state) {
  std::string text = "# Deep\n#a";
  for (std::int64_t level = 1; level < state.range(0); ++level) text += "/a";
  text += "\n";
  AppDatabase database = AppDatabase::inMemory();
  insertNote(database, "deep", text);
  for (auto _ : state) {
    database.pool()->write([&](Database& db) { benchmark::DoNotOptimize(NoteIndexer::index("deep", text, db)); });
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_IndexDeepTagPath)->RangeMultiplier(4)->Range(1 << 10, 1 << 16)->Complexity();

void BM_AddManyTagsToOneNote(benchmark::State& state) {
  const std::vector<std::string> names = tagNames(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const std::filesystem::path folder = temporaryFolder();
    AppDatabase database = AppDatabase::inMemory();
    insertNote(database, "many", "# Tags\nbody\n");
    NoteStore store(database, std::nullopt, AppPaths(folder));
    state.ResumeTiming();
    store.addTags(names, {"many"}, TagPosition::bottom, std::chrono::system_clock::now(), false);
    state.PauseTiming();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddManyTagsToOneNote)->RangeMultiplier(4)->Range(256, 4096)->Complexity()->Unit(benchmark::kMillisecond);

void BM_NewNoteTagLine(benchmark::State& state) {
  const std::vector<std::string> names = tagNames(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(NoteTextEdits::newNoteTagTokens({}, names, std::nullopt));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_NewNoteTagLine)->RangeMultiplier(4)->Range(256, 16384)->Complexity()->Unit(benchmark::kMillisecond);

// The record of one note (as `cat` and the MCP tools give it) in a library
// whose other notes carry `range(0)` tags of their own: reads only that
// note's tags, so its cost stays flat as the library grows.
void BM_RecordOfOneNoteAmongManyTags(benchmark::State& state) {
  AppDatabase database = AppDatabase::inMemory();
  database.pool()->write([&](Database& db) {
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      Note note;
      note.id = "other" + std::to_string(i);
      note.text = "Other\n#topic" + std::to_string(i) + "/part\n";
      note.title = "Other";
      note.titleKey = TitleKey::make(note.title);
      note.createdAt = note.modifiedAt = std::chrono::system_clock::now();
      records::insert(db, note);
      (void)NoteIndexer::index(note.id, note.text, db);
    }
  });
  Note shown;
  shown.id = "shown";
  shown.text = "Shown\n#work/clients #home\n";
  ListingFields fields;
  fields.tags = true;
  for (auto _ : state) {
    database.pool()->read([&](Database& db) { benchmark::DoNotOptimize(listingRows({shown}, fields, {}, db)); });
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_RecordOfOneNoteAmongManyTags)
    ->RangeMultiplier(4)
    ->Range(1 << 10, 1 << 14)
    ->Complexity(benchmark::o1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
