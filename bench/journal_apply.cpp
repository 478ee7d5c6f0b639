// Latency of acknowledging one editor transaction: NoteSession::apply (the
// change applied, the journal line written and synced) next to a bare write
// and fsync of the same bytes to a file in the same folder. After the runs the
// program prints p50 and p99 of both and the ratio of the p99s.
//
//   build/release/bench/bench_journal_apply [--benchmark_min_time=...]
//
// The library lives in a temporary folder (TMPDIR decides the file system)
// and is removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Journal/JournalRecords.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Session/DebounceScheduler.h"
#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace {

using namespace ravo;
using Clock = std::chrono::steady_clock;

// Never runs anything: the commit stays out of the measured path.
class IdleScheduler final : public DebounceScheduler {
 public:
  Duration now() const override { return Duration::zero(); }
  std::shared_ptr<ScheduledAction> schedule(Duration, std::function<void()>) override {
    return std::make_shared<ScheduledAction>([] {});
  }
};

struct Fixture {
  std::filesystem::path root;
  AppPaths paths;
  AppDatabase database;
  std::shared_ptr<NoteSession> session;
  std::string noteId;

  static std::filesystem::path makeRoot() {
    auto root = std::filesystem::temp_directory_path() / ("ravo-bench-journal-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Library" / "Journal");
    return root;
  }
  Fixture() : root(makeRoot()), paths(root / "Library"), database(paths.root() / "library.sqlite") {
    NoteStore store(database, std::nullopt, paths);
    noteId = store.create("Benchmark note\n", std::chrono::system_clock::now()).id;
    NoteSession::Options options;
    options.scheduler = std::make_shared<IdleScheduler>();
    session =
        NoteSession::open(noteId, std::make_shared<PlainNoteSessionStore>(store), paths.journal(), nullptr, options);
  }
  ~Fixture() {
    session.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

std::vector<double> applySamples;
std::vector<double> bareSamples;

ChangeSet typing(const std::string& text) {
  return ChangeSet(
      {ChangeSet::Section::retain(static_cast<std::int64_t>(text.size())), ChangeSet::Section::replace(0, "x")});
}

void BM_SessionApply(benchmark::State& state) {
  Fixture& f = fixture();
  std::int64_t tx = 0;
  for (auto _ : state) {
    const ChangeSet change = typing(f.session->text());
    const std::string id = "tx-" + std::to_string(tx++);
    const auto start = Clock::now();
    const ApplyResult result = f.session->apply(id, f.session->revision(), change);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.kind != ApplyResult::Kind::acked) state.SkipWithError("not acknowledged");
    state.SetIterationTime(seconds);
    applySamples.push_back(seconds);
  }
}
BENCHMARK(BM_SessionApply)->UseManualTime()->Iterations(2000);

void BM_BareWriteAndSync(benchmark::State& state) {
  Fixture& f = fixture();
  const std::string line =
      JournalRecords::entryJSON(JournalEntry{"tx-1000", 1000, typing(std::string(1000, 'x'))}) + "\n";
  const auto path = f.paths.journal() / "bare.jsonl";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  for (auto _ : state) {
    const auto start = Clock::now();
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("write failed");
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    bareSamples.push_back(seconds);
  }
  ::close(fd);
}
BENCHMARK(BM_BareWriteAndSync)->UseManualTime()->Iterations(2000);

double percentile(std::vector<double> samples, double p) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  return samples[std::min(samples.size() - 1, static_cast<std::size_t>(p * static_cast<double>(samples.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double applyP99 = percentile(applySamples, 0.99);
  const double bareP99 = percentile(bareSamples, 0.99);
  std::cout << "apply():          p50 " << percentile(applySamples, 0.5) * 1e6 << " us, p99 " << applyP99 * 1e6
            << " us\nwrite + fsync:    p50 " << percentile(bareSamples, 0.5) * 1e6 << " us, p99 " << bareP99 * 1e6
            << " us\np99 ratio apply / bare: " << (bareP99 > 0 ? applyP99 / bareP99 : 0) << "\n";
  return 0;
}
