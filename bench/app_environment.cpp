// The application environment: opening a library of 10,000 notes (the
// folder and database checks, the lock and the launch repairs, on a library
// with nothing to repair), and flushing 50 open sessions that each hold one
// unsaved edit.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "BenchLibrary.h"
#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Session/DebounceScheduler.h"
#include "RavoNotesCore/Text/ChangeSet.h"

namespace {

using namespace ravo;

// A scheduler that never runs anything on its own: commits happen only in
// the flush being measured.
class IdleScheduler final : public DebounceScheduler {
 public:
  [[nodiscard]] Duration now() const override { return Duration::zero(); }
  std::shared_ptr<ScheduledAction> schedule(Duration, std::function<void()>) override {
    return std::make_shared<ScheduledAction>([] {});
  }
};

AppEnvironment::Inputs inputs(const std::filesystem::path& root, const std::string& channel) {
  AppEnvironment::Inputs in{AppPaths(root)};
  in.mainLoop = std::make_shared<ManualExecutor>();
  in.scheduler = std::make_shared<IdleScheduler>();
  in.authenticator = std::make_unique<UnavailableAuthenticator>();
  in.idleSeconds = [] { return 0.0; };
  in.isAppActive = [] { return true; };
  in.notifierChannel = channel;
  return in;
}

void BM_OpenLibraryOf10000Notes(benchmark::State& state) {
  bench::BenchLibrary library("app-environment", 10'000);
  for (auto _ : state) {
    auto environment = AppEnvironment::create(inputs(library.root(), "bench.app-environment.open"));
    benchmark::DoNotOptimize(environment.get());
  }
}
BENCHMARK(BM_OpenLibraryOf10000Notes)->Unit(benchmark::kMillisecond);

void BM_FlushAllSessions50(benchmark::State& state) {
  bench::BenchLibrary library("app-environment-flush", 1'000);
  auto environment = AppEnvironment::create(inputs(library.root(), "bench.app-environment.flush"));
  std::vector<std::string> ids;
  for (int i = 0; i < 50; ++i) {
    ids.push_back(
        environment->store().create("Open note " + std::to_string(i) + "\n", std::chrono::system_clock::now()).id);
  }
  int window = 0;
  environment->setOpenNotes({ids.begin(), ids.end()}, &window);
  int transaction = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const std::string& id : ids) {
      auto session = environment->session(id);
      const ChangeSet change({ChangeSet::Section::retain(static_cast<std::int64_t>(session->text().size())),
                              ChangeSet::Section::replace(0, "x")});
      (void)session->apply("t" + std::to_string(++transaction), session->revision(), change);
    }
    state.ResumeTiming();
    environment->flushAllSessions();
  }
  if (!environment->unsavedNoteIDs().empty()) state.SkipWithError("a flush left unsaved text");
}
BENCHMARK(BM_FlushAllSessions50)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
