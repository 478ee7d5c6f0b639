// The library database under load: 50,000 generated notes written as the store
// writes them (the note row, then the indexer, 500 notes per write), then a
// word search, a phrase search and a tag search through the search compiler's
// full list query, each next to the bare FTS5 MATCH of the same text on the
// same data. After the runs the program prints the insert-and-index
// throughput and the ratio compiled / bare of each search.
//
// Then the library queries on the same notes (after archiving, trashing and
// pinning a few, and making a few templates): the list of each sidebar scope,
// the twelve sidebar counts, the tag tree, loading the quick-open snapshot and
// one quick-open keystroke (ranking every note title).
//
//   build/release/bench/bench_library [--benchmark_min_time=...]
//
// The library is built once per run in a temporary folder and removed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchLibrary.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Matching/QuickOpen.h"
#include "RavoNotesCore/Queries/LibraryQueries.h"
#include "RavoNotesCore/Search/SearchParser.h"
#include "RavoNotesCore/Support/Clock.h"

namespace {

using namespace ravo;

using bench::kNoteCount;
constexpr int kNotesPerWrite = 500;

struct Library {
  std::filesystem::path folder;
  std::unique_ptr<AppDatabase> database;
  double notesPerSecond = 0;
};

// A deterministic note: a title, paragraphs of words, to-dos, a link, tags on
// half the notes, a rare word in one note of a hundred.
std::string noteText(int i, std::mt19937& random) {
  const auto& words = bench::benchVocabulary();
  std::string text = "Note " + std::to_string(i) + " about " + words[random() % words.size()] + "\n";
  for (int w = 0; w < 120; ++w) {
    text += words[random() % words.size()];
    text += (w % 15 == 14) ? "\n" : " ";
  }
  if (i % 100 == 7) text += "a zephyrine sighting near the quiet harbor\n";
  if (i % 10 == 3) text += "- [ ] call about the " + words[random() % words.size()] + "\n";
  if (i % 7 == 0) text += "see [[Note " + std::to_string(i / 2) + " about river]]\n";
  static const std::vector<std::string> tags = {"#work", "#work/meetings", "#home", "#reading/books", "#ideas"};
  if (i % 2 == 0) text += tags[random() % tags.size()] + "\n";
  return text;
}

Library& library() {
  static Library instance = [] {
    Library made;
    made.folder = std::filesystem::temp_directory_path() / ("ravo-bench-library-" + std::to_string(getpid()));
    std::filesystem::remove_all(made.folder);
    std::filesystem::create_directories(made.folder);
    made.database = std::make_unique<AppDatabase>(made.folder / "library.sqlite");
    std::mt19937 random(20261217);
    const Date start = systemClock().now() - std::chrono::hours(24 * 365);
    auto began = std::chrono::steady_clock::now();
    for (int first = 0; first < kNoteCount; first += kNotesPerWrite) {
      made.database->pool()->write([&](Database& db) {
        for (int i = first; i < first + kNotesPerWrite; ++i) {
          Note note;
          note.createdAt = note.modifiedAt = start + std::chrono::seconds(i * 600);
          note.id = newTimeOrderedID(note.createdAt);
          note.text = noteText(i, random);
          records::insert(db, note);
          NoteIndexer::index(note.id, note.text, db);
        }
      });
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    made.notesPerSecond = kNoteCount / seconds;
    return made;
  }();
  return instance;
}

// The compiled note-list query of a search in the notes scope.
SearchCompiler::CompiledQuery listQuery(const std::string& text) {
  return SearchCompiler::compile(SearchParser::parse(text, "en_US"),
                                 {SQLFragment("n.isPinnedGlobal"), SQLFragment("n.location = ?", {"notes"})},
                                 NoteSort::modifiedDescending, std::nullopt, systemClock().now(), Calendar::utc());
}

void runQuery(benchmark::State& state, const std::string& sql, const StatementArguments& arguments) {
  auto& pool = *library().database->pool();
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = pool.read([&](Database& db) {
      std::size_t count = 0;
      db.forEach(sql, arguments, [&](const Row&) { ++count; });
      return count;
    });
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = double(rows);
}

void BM_InsertAndIndex(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(library().notesPerSecond);
  state.counters["notes_per_second"] = library().notesPerSecond;
}
BENCHMARK(BM_InsertAndIndex)->Iterations(1)->Unit(benchmark::kSecond);

// Word search: the compiler's substring test on the trigram index.
void BM_WordSearch_Compiled(benchmark::State& state) {
  auto query = listQuery("zephyrine");
  runQuery(state, query.sql, query.arguments);
}
void BM_WordSearch_BareMatch(benchmark::State& state) {
  runQuery(state, "SELECT rowid FROM note_fts WHERE note_fts MATCH ?", {"zephyrine"});
}
BENCHMARK(BM_WordSearch_Compiled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WordSearch_BareMatch)->Unit(benchmark::kMicrosecond);

// Phrase search: a two-word phrase, matched as one substring.
void BM_PhraseSearch_Compiled(benchmark::State& state) {
  auto query = listQuery("\"quiet harbor\"");
  runQuery(state, query.sql, query.arguments);
}
void BM_PhraseSearch_BareMatch(benchmark::State& state) {
  runQuery(state, "SELECT rowid FROM note_fts WHERE note_fts MATCH ?", {"\"quiet harbor\""});
}
BENCHMARK(BM_PhraseSearch_Compiled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhraseSearch_BareMatch)->Unit(benchmark::kMicrosecond);

// Tag search: a tag with its descendants, from the tag rows.
void BM_TagSearch_Compiled(benchmark::State& state) {
  auto query = listQuery("#reading");
  runQuery(state, query.sql, query.arguments);
}
void BM_TagSearch_BareMatch(benchmark::State& state) {
  runQuery(state, "SELECT rowid FROM note_fts WHERE note_fts MATCH ?", {"reading"});
}
BENCHMARK(BM_TagSearch_Compiled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TagSearch_BareMatch)->Unit(benchmark::kMicrosecond);

// ---- Library queries ----

// Moves some notes to the archive and the trash, pins a few and makes a few
// templates, once, so that every sidebar scope has something to list.
AppDatabase& decoratedLibrary() {
  static AppDatabase& database = [&]() -> AppDatabase& {
    AppDatabase& db = *library().database;
    db.pool()->write([](Database& writer) {
      writer.execute("UPDATE note SET location = 'archive' WHERE rowid % 20 = 1");
      writer.execute("UPDATE note SET location = 'trash' WHERE rowid % 50 = 2");
      writer.execute("UPDATE note SET isPinnedGlobal = 1 WHERE rowid % 500 = 3");
      writer.execute("UPDATE note SET modifiedAt = ? WHERE rowid % 1000 = 4", {systemClock().now()});
    });
    db.pool()->write([](Database& writer) {
      auto ids = writer.fetchValues<std::string>("SELECT id FROM note WHERE rowid % 2000 = 5");
      for (const auto& id : ids) {
        std::string text = "Template " + id + "\n#template/meeting\n- [ ] agenda\n";
        writer.execute("UPDATE note SET text = ? WHERE id = ?", {text, id});
        NoteIndexer::index(id, text, writer);
      }
    });
    return db;
  }();
  return database;
}

const std::vector<std::pair<const char*, SidebarScope>>& benchmarkScopes() {
  static const std::vector<std::pair<const char*, SidebarScope>> scopes = {
      {"notes", SidebarScope::notes()},        {"inbox", SidebarScope::inbox()},
      {"pinned", SidebarScope::pinned()},      {"untagged", SidebarScope::untagged()},
      {"todo", SidebarScope::todo()},          {"today", SidebarScope::today()},
      {"locked", SidebarScope::locked()},      {"archive", SidebarScope::archive()},
      {"trash", SidebarScope::trash()},        {"type_idea", SidebarScope::type(NoteType::idea)},
      {"tag_work", SidebarScope::tag("work")}, {"tag_reading_books", SidebarScope::tag("reading/books")},
  };
  return scopes;
}

void BM_ScopeList(benchmark::State& state) {
  const auto& [name, scope] = benchmarkScopes()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(name);
  auto& pool = *decoratedLibrary().pool();
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = pool.read([&](Database& db) {
      return LibraryQueries::notes(scope, NoteSort::modifiedDescending, std::nullopt, true, systemClock().now(),
                                   Calendar::utc(), db)
          .size();
    });
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = double(rows);
}
BENCHMARK(BM_ScopeList)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

// The first page of 50 rows of a scope, as an empty search with a limit.
void BM_ScopeFirstPage(benchmark::State& state) {
  const auto& [name, scope] = benchmarkScopes()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(name);
  auto& pool = *decoratedLibrary().pool();
  for (auto _ : state) {
    auto result = pool.read([&](Database& db) {
      return LibraryQueries::search("", scope, NoteSort::modifiedDescending, std::nullopt, systemClock().now(),
                                    Calendar::utc(), "en_US", 50, 0, db);
    });
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_ScopeFirstPage)->DenseRange(0, 11)->Unit(benchmark::kMillisecond);

void BM_SidebarCounts(benchmark::State& state) {
  auto& pool = *decoratedLibrary().pool();
  for (auto _ : state) {
    auto counts = pool.read(
        [](Database& db) { return LibraryQueries::counts(std::nullopt, systemClock().now(), Calendar::utc(), db); });
    benchmark::DoNotOptimize(counts);
  }
}
BENCHMARK(BM_SidebarCounts)->Unit(benchmark::kMillisecond);

// The floor under the counts: one pass over the note table reading one column.
void BM_SidebarCounts_BareScan(benchmark::State& state) {
  decoratedLibrary();
  runQuery(state, "SELECT COALESCE(SUM(n.location = 'notes'), 0) FROM note n", {});
}
BENCHMARK(BM_SidebarCounts_BareScan)->Unit(benchmark::kMillisecond);

void BM_TagTree(benchmark::State& state) {
  auto& pool = *decoratedLibrary().pool();
  for (auto _ : state) {
    auto tree = pool.read([](Database& db) { return LibraryQueries::tagTree(std::nullopt, db); });
    benchmark::DoNotOptimize(tree);
  }
}
BENCHMARK(BM_TagTree)->Unit(benchmark::kMillisecond);

void BM_LibrarySnapshot(benchmark::State& state) {
  auto& pool = *decoratedLibrary().pool();
  for (auto _ : state) {
    auto snapshot = pool.read([](Database& db) {
      return LibraryQueries::snapshot(SidebarScope::notes(), std::nullopt, systemClock().now(), Calendar::utc(), db);
    });
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_LibrarySnapshot)->Unit(benchmark::kMillisecond);

const QuickOpen& quickOpen() {
  static const QuickOpen snapshot = decoratedLibrary().pool()->read(
      [](Database& db) { return QuickOpen::load(db, systemClock().now(), Calendar::utc(), std::nullopt); });
  return snapshot;
}

void BM_QuickOpenLoad(benchmark::State& state) {
  auto& pool = *decoratedLibrary().pool();
  for (auto _ : state) {
    auto snapshot =
        pool.read([](Database& db) { return QuickOpen::load(db, systemClock().now(), Calendar::utc(), std::nullopt); });
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_QuickOpenLoad)->Unit(benchmark::kMillisecond);

void BM_QuickOpenKeystroke(benchmark::State& state, const char* typed) {
  const QuickOpen& snapshot = quickOpen();
  std::size_t count = 0;
  for (auto _ : state) {
    count = snapshot.results(typed, QuickOpen::defaultLimit, "en_US").size();
    benchmark::DoNotOptimize(count);
  }
  state.counters["results"] = double(count);
}
BENCHMARK_CAPTURE(BM_QuickOpenKeystroke, empty, "")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QuickOpenKeystroke, one_letter, "m")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QuickOpenKeystroke, word, "meeting")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QuickOpenKeystroke, scattered, "nt42rv")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_QuickOpenKeystroke, tags, "#work")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ravo::bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::cout << "insert and index: " << static_cast<long>(library().notesPerSecond) << " notes/s\n";
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> pairs;
  for (const std::string name : {"WordSearch", "PhraseSearch", "TagSearch"}) {
    pairs.push_back({"compiled/bare " + name, {"BM_" + name + "_Compiled", "BM_" + name + "_BareMatch"}});
  }
  reporter.printRatios(pairs);
  benchmark::Shutdown();
  std::filesystem::remove_all(library().folder);
  return 0;
}
