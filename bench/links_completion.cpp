// Keystroke costs of the links and completion models on large libraries:
// one note-completion keystroke against 50,000 titles (the title index
// already built, as after the first keystroke), the first keystroke that
// builds the index, and the backlinks of a note that 5,000 notes link to
// and 5,000 more mention.
//
//   build/release/bench/bench_links_completion [--benchmark_min_time=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "RavoNotesCore/Completion/CompletionProvider.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabasePool.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Links/Backlinks.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace {

using namespace ravo;

const Date start = std::chrono::sys_days{std::chrono::year{2024} / 1 / 1};
const char* const words[] = {"plan", "meeting", "garden", "Über", "東京", "budget", "notes", "review", "café", "trip"};

// Titles of two or three words from a small vocabulary, so that a query
// matches many of them in every tier.
std::string title(std::int64_t i) {
  return std::string(words[i % 10]) + " " + words[(i / 10) % 10] + " " + std::to_string(i);
}

AppDatabase libraryWithTitles(std::int64_t count, std::string& sourceId) {
  AppDatabase database = AppDatabase::inMemory();
  database.pool()->write([&](Database& db) {
    for (std::int64_t i = 0; i < count; ++i) {
      Note note = NoteStore::insertNote(db, std::nullopt, "# " + title(i) + "\nbody", start + std::chrono::seconds(i),
                                        std::nullopt);
      if (i == 0) sourceId = note.id;
    }
  });
  return database;
}

void BM_NoteCompletionKeystroke(benchmark::State& state) {
  std::string source;
  AppDatabase database = libraryWithTitles(state.range(0), source);
  CompletionProvider provider(database);
  (void)provider.notes("", source);
  const char* const queries[] = {"p", "pla", "plan m", "ü", "東", "gdn", "zzz"};
  std::size_t q = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(provider.notes(queries[q++ % 7], source));
  }
}
BENCHMARK(BM_NoteCompletionKeystroke)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_NoteCompletionFirstKeystroke(benchmark::State& state) {
  std::string source;
  AppDatabase database = libraryWithTitles(state.range(0), source);
  for (auto _ : state) {
    CompletionProvider provider(database);
    benchmark::DoNotOptimize(provider.notes("pla", source));
  }
}
BENCHMARK(BM_NoteCompletionFirstKeystroke)->Arg(50000)->Unit(benchmark::kMillisecond);

void BM_BacklinksOfAMentionedNote(benchmark::State& state) {
  AppDatabase database = AppDatabase::inMemory();
  NoteStore store(database, std::nullopt, AppPaths("/nonexistent"));
  std::string target;
  database.pool()->write([&](Database& db) {
    target = NoteStore::insertNote(db, std::nullopt, "# Project plan", start, std::nullopt).id;
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      Date at = start + std::chrono::seconds(i + 1);
      (void)NoteStore::insertNote(db, std::nullopt, "# L" + std::to_string(i) + "\nsee [[Project plan]] today", at,
                                  std::nullopt);
      (void)NoteStore::insertNote(db, std::nullopt, "# M" + std::to_string(i) + "\nthe project plan is late", at,
                                  std::nullopt);
    }
  });
  for (auto _ : state) {
    Backlinks result = backlinks(store, target);
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(BM_BacklinksOfAMentionedNote)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
