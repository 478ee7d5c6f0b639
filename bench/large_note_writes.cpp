// Writes to one large note through the store's revision-checked text update:
// a line appended to a 20 MB note and to a 1 MB note, each next to its floor,
// a bare full-text delete and insert of the same growing text (the search
// row's body rewritten, so both full-text indexes drop the old text and take
// the new) on the same database. After the runs the program prints the ratio
// store / bare of each size. Last, the first open of a library after a
// large note was written and its writer closed.
//
//   build/release/bench/bench_large_note_writes [--benchmark_filter=...]
//
// The library lies in a temporary folder removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchLibrary.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Search/SearchText.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace {

using namespace ravo;

// Prose lines of a small vocabulary, a heading every 40 lines, a tag or a
// to-do now and then: about `megabytes` MB.
std::string largeText(int megabytes) {
  static const char* const words[] = {"meeting", "garden", "river",  "project", "budget",  "travel", "recipe",
                                      "window",  "planet", "signal", "harvest", "lantern", "copper", "meadow"};
  std::mt19937 random(megabytes);
  std::string text = "Large note\n";
  const std::size_t size = static_cast<std::size_t>(megabytes) << 20;
  for (int line = 0; text.size() < size; ++line) {
    if (line % 40 == 0) text += "## Part " + std::to_string(line / 40) + "\n";
    if (line % 97 == 5) text += "- [ ] follow up on the " + std::string(words[random() % 14]) + "\n";
    for (int w = 0; w < 12; ++w) {
      text += words[random() % 14];
      text += w == 11 ? "\n" : " ";
    }
    if (line % 211 == 3) text += "#work/notes\n";
  }
  return text;
}

struct Library {
  std::filesystem::path root;
  std::unique_ptr<AppPaths> paths;
  std::unique_ptr<AppDatabase> database;
  std::unique_ptr<NoteStore> store;

  explicit Library(const std::string& name = "writes")
      : root(std::filesystem::temp_directory_path() / ("ravo-bench-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "Library");
    paths = std::make_unique<AppPaths>(root / "Library");
    database = std::make_unique<AppDatabase>(paths->root() / "library.sqlite");
    store = std::make_unique<NoteStore>(*database, std::nullopt, *paths);
  }
  ~Library() {
    store.reset();
    database.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

Library* gLibrary = nullptr;

struct LargeNote {
  std::string id;
  std::string text;
  std::int64_t revision = 0;
};

// One note per size and benchmark, made on first use.
LargeNote& largeNote(const std::string& key, int megabytes) {
  static std::map<std::string, LargeNote> notes;
  auto found = notes.find(key);
  if (found != notes.end()) return found->second;
  LargeNote note;
  note.text = largeText(megabytes);
  Note created = gLibrary->store->create(note.text, std::chrono::system_clock::now());
  note.id = created.id;
  note.revision = created.revision;
  return notes.emplace(key, std::move(note)).first->second;
}

void BM_StoreAppendLine(benchmark::State& state, int megabytes) {
  LargeNote& note = largeNote("store" + std::to_string(megabytes), megabytes);
  int line = 0;
  for (auto _ : state) {
    note.text += "appended line " + std::to_string(++line) + "\n";
    Note updated = gLibrary->store->updateText(note.id, note.text, note.revision, std::chrono::system_clock::now());
    note.revision = updated.revision;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * note.text.size()));
}

// The floor: the search row's body set to the same folded text in one write;
// the full-text triggers delete the old text from both indexes and add the new.
void BM_BareFullTextRewrite(benchmark::State& state, int megabytes) {
  LargeNote& note = largeNote("bare" + std::to_string(megabytes), megabytes);
  std::string body = SearchText::fold(note.text);
  int line = 0;
  for (auto _ : state) {
    body += "appended line " + std::to_string(++line) + "\n";
    gLibrary->database->pool()->write([&](Database& db) {
      db.execute("UPDATE note_search_content SET body = ? WHERE noteId = ?", {body, note.id});
    });
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// The first open of a library (its database opened and one count read) by a
// process after another one made a note of `megabytes` MB and closed: the
// write-ahead log left behind ("log_MiB") is what the open must read.
void BM_FirstOpenAfterLargeWrite(benchmark::State& state, int megabytes) {
  const std::string text = largeText(megabytes);
  double logMiB = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto library = std::make_unique<Library>("first-open");
    library->store->create(text, std::chrono::system_clock::now());
    const std::filesystem::path file = library->paths->root() / "library.sqlite";
    library->store.reset();
    library->database.reset();
    std::error_code missing;
    const auto logBytes = std::filesystem::file_size(file.string() + "-wal", missing);
    logMiB = missing ? 0.0 : static_cast<double>(logBytes) / (1 << 20);
    state.ResumeTiming();

    AppDatabase opened(file);
    auto count = opened.pool()->read([](Database& db) { return db.fetchValue<int>("SELECT count(*) FROM note"); });
    benchmark::DoNotOptimize(count);

    state.PauseTiming();
    library.reset();
    state.ResumeTiming();
  }
  state.counters["log_MiB"] = logMiB;
}

BENCHMARK_CAPTURE(BM_StoreAppendLine, 1MB, 1)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BareFullTextRewrite, 1MB, 1)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StoreAppendLine, 20MB, 20)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_BareFullTextRewrite, 20MB, 20)->Iterations(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_FirstOpenAfterLargeWrite, 20MB, 20)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  {
    Library library;
    gLibrary = &library;
    ravo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(
        {{"store/bare append to a 1 MB note", {"BM_StoreAppendLine/1MB", "BM_BareFullTextRewrite/1MB"}},
         {"store/bare append to a 20 MB note", {"BM_StoreAppendLine/20MB", "BM_BareFullTextRewrite/20MB"}}});
    gLibrary = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
