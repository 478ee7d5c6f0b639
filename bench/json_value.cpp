// JSON values: parsing and writing the texts the MCP server handles.
#include <benchmark/benchmark.h>

#include <string>

#include "RavoNotesAutomation/JSON/JSONValue.h"
#include "RavoNotesAutomation/MCP/MCPToolCatalog.h"

namespace {

// An object with `count` members, as a listing with many notes gives.
std::string wideObject(int count) {
  std::string text = "{";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += "\"key" + std::to_string(i) + "\":{\"title\":\"Note " + std::to_string(i) +
            "\",\"length\":" + std::to_string(i * 7) + ",\"tags\":[\"work\",\"caf\\u00e9\"]}";
  }
  return text + "}";
}

void BM_ParseCatalogue(benchmark::State& state) {
  const std::string_view text = ravo::MCPToolCatalog::toolsJSON();
  for (auto _ : state) benchmark::DoNotOptimize(ravo::JSONValue::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseCatalogue);

// Linear in the member count: repeated keys are found through an index.
void BM_ParseWideObject(benchmark::State& state) {
  const std::string text = wideObject(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ravo::JSONValue::parse(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ParseWideObject)->RangeMultiplier(8)->Range(8, 32768)->Complexity(benchmark::oN);

void BM_WriteSortedCatalogue(benchmark::State& state) {
  const ravo::JSONValue tools(ravo::MCPToolCatalog::tools());
  for (auto _ : state) benchmark::DoNotOptimize(tools.text(true));
}
BENCHMARK(BM_WriteSortedCatalogue);

}  // namespace

BENCHMARK_MAIN();
