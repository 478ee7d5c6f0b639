// A library window's model over 50,000 generated notes: a refresh that finds
// nothing changed (the snapshot read, compared part by part, notifying no
// view) next to its floor, the bare snapshot read; and 1,000 change
// notifications arriving before the main loop runs, which must cost one
// refresh (the counter "refreshes" says how many ran).
//
//   build/release/bench/bench_library_model [--benchmark_min_time=...]
//
// After the runs the program prints the ratio refresh / floor.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "BenchLibrary.h"
#include "RavoNotes/LibraryModel/LibraryModel.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Queries/LibraryQueries.h"

namespace {

using namespace ravo;

struct ModelSetup {
  std::unique_ptr<AppDatabase> database;
  std::unique_ptr<NoteStore> store;
  std::shared_ptr<ManualExecutor> mainLoop = std::make_shared<ManualExecutor>();
  std::function<void()> postChange;
  std::shared_ptr<LibraryModel> model;
  int views = 0;  // property changes seen
  std::optional<ObservationToken> viewToken;
};
ModelSetup* gSetup = nullptr;

Date benchNow() {
  return Date(std::chrono::seconds(1767225600));
}

void BM_Model_RefreshUnchanged(benchmark::State& state) {
  int before = gSetup->views;
  for (auto _ : state) gSetup->model->refresh();
  state.counters["notified"] = gSetup->views - before;
  state.counters["rows"] = static_cast<double>(gSetup->model->items().size());
}

void BM_Floor_Snapshot(benchmark::State& state) {
  for (auto _ : state) {
    gSetup->database->pool()->read([&](Database& db) {
      benchmark::DoNotOptimize(
          LibraryQueries::snapshot(SidebarScope::notes(), std::nullopt, benchNow(), Calendar::utc(), db).items.size());
    });
  }
}

void BM_Model_ThousandNotifications(benchmark::State& state) {
  std::size_t refreshes = 0;
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) gSetup->postChange();
    refreshes += gSetup->mainLoop->runPending();
  }
  state.counters["refreshes"] = benchmark::Counter(static_cast<double>(refreshes), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_Model_RefreshUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_Snapshot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Model_ThousandNotifications)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  {
    bench::BenchLibrary library("library_model");
    ModelSetup setup;
    setup.database = std::make_unique<AppDatabase>(library.database());
    setup.store = std::make_unique<NoteStore>(*setup.database, std::nullopt, AppPaths(library.root()));
    LibraryModel::Services services{*setup.database, *setup.store, setup.mainLoop};
    services.now = benchNow;
    services.observeChanges = [&setup](std::function<void()> handler) {
      setup.postChange = std::move(handler);
      return ObservationToken();
    };
    setup.model = LibraryModel::create(std::move(services));
    setup.mainLoop->runPending();
    setup.viewToken = setup.model->observe([&setup](LibraryProperty) { ++setup.views; });
    gSetup = &setup;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios({{"refresh/floor", {"BM_Model_RefreshUnchanged", "BM_Floor_Snapshot"}}});
    gSetup = nullptr;
    setup.viewToken.reset();
    setup.model.reset();
    setup.mainLoop->runPending();
  }
  benchmark::Shutdown();
  return 0;
}
