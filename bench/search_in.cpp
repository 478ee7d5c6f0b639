// Cost of searching within one note (`search-in`, `search_in_note`) as the
// note grows with a match every few words: a full listing of every hit, the
// first ten hits and the bare count. Each should grow linearly with the note's
// size; the reported complexity fit says whether it does.
//
//   build/release/bench/bench_search_in [--benchmark_min_time=...]
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "RavoNotesAutomation/Engine/SectionCommands.h"

namespace {

using namespace ravo;

// About `bytes` of text with "water" in every line and a heading every 40 lines.
std::string noteText(std::int64_t bytes) {
  std::string text = "# Title\n";
  for (int line = 0; static_cast<std::int64_t>(text.size()) < bytes; ++line) {
    if (line % 40 == 39) text += "## Part " + std::to_string(line) + "\n";
    text += "caf\u00E9 and water, line " + std::to_string(line) + " \U0001F1EB\U0001F1F7\n";
  }
  return text;
}

void run(benchmark::State& state, std::optional<std::int64_t> limit, bool count) {
  const std::string text = noteText(state.range(0));
  const NoteSections sections(text);
  const std::map<std::string, std::string> recognised;
  const std::vector<SectionCommands::AttachmentLink> links;
  for (auto _ : state) {
    if (count) {
      benchmark::DoNotOptimize(SectionCommands::countHits("Water", sections, recognised, links, std::nullopt));
    } else {
      benchmark::DoNotOptimize(
          SectionCommands::findHits("Water", sections, recognised, links, std::nullopt, 120, limit));
    }
  }
  state.SetComplexityN(state.range(0));
}

void BM_SearchInAllHits(benchmark::State& state) {
  run(state, std::nullopt, false);
}
void BM_SearchInFirstTen(benchmark::State& state) {
  run(state, 10, false);
}
void BM_SearchInCount(benchmark::State& state) {
  run(state, std::nullopt, true);
}

BENCHMARK(BM_SearchInAllHits)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity();
BENCHMARK(BM_SearchInFirstTen)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity();
BENCHMARK(BM_SearchInCount)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Complexity();

}  // namespace

BENCHMARK_MAIN();
