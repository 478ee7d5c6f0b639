// Quick open scores every key of a corpus on each keystroke: one pass over
// 10,000 note-title keys per query, and the search parser on a typical query.
#include <benchmark/benchmark.h>

#include <random>

#include "RavoNotesCore/Matching/QuickOpen.h"
#include "RavoNotesCore/Search/SearchParser.h"
#include "RavoNotesCore/Search/SearchText.h"

namespace {

ravo::QuickOpen::Corpus titleCorpus() {
  static const char* const words[] = {"meeting", "notes", "project", "plan",   "budget", "review", "weekly", "idea",
                                      "Café",    "draft", "journal", "recipe", "travel", "книга",  "日本語"};
  std::mt19937 random(7);
  ravo::QuickOpen::Corpus corpus;
  for (int i = 0; i < 10000; ++i) {
    std::string title;
    int count = 2 + static_cast<int>(random() % 5);
    for (int w = 0; w < count; ++w) title += std::string(w ? " " : "") + words[random() % std::size(words)];
    corpus.append(ravo::SearchText::fold(title));
  }
  return corpus;
}

void rankPass(benchmark::State& state, const char* typed) {
  const ravo::QuickOpen::Corpus corpus = titleCorpus();
  const std::u32string query = ravo::QuickOpen::queryScalars(typed);
  const std::uint64_t queryMask = ravo::QuickOpen::mask(query);
  for (auto _ : state) {
    ravo::QuickOpen::Scratch scratch(corpus);
    std::int64_t matches = 0;
    for (std::size_t k = 0; k < corpus.count(); ++k) {
      if (!corpus.mayContain(k, queryMask)) continue;
      if (ravo::QuickOpen::score(query, corpus.key(k), scratch)) ++matches;
    }
    benchmark::DoNotOptimize(matches);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.count()));
}

void BM_QuickOpenRankShortQuery(benchmark::State& state) {
  rankPass(state, "mtg");
}
void BM_QuickOpenRankLongQuery(benchmark::State& state) {
  rankPass(state, "project plan review");
}

void BM_SearchParse(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ravo::SearchParser::parse("budget -draft #work/q3 \"weekly review\" @last7days or @date(2024-05)", "en_US"));
  }
}

}  // namespace

BENCHMARK(BM_QuickOpenRankShortQuery);
BENCHMARK(BM_QuickOpenRankLongQuery);
BENCHMARK(BM_SearchParse);
BENCHMARK_MAIN();
