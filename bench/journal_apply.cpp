// Latency of acknowledging one editor transaction: NoteSession::apply (the
// change applied, the journal line written and synced) next to a bare write
// and fsync of a line of the same length to a file in the same folder. The
// two alternate sample by sample, so that both see the same load on the
// disk. Plain and sealed journals are measured apart. After the runs the
// program prints p50 and p99 of each and the ratio of the p99s.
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
#include <map>
#include <vector>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Journal/JournalCodec.h"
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
  std::string noteId;

  static std::filesystem::path makeRoot() {
    auto root = std::filesystem::temp_directory_path() / ("ravo-bench-journal-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "Library" / "Journal");
    return root;
  }
  Fixture() : root(makeRoot()), paths(root / "Library"), database(paths.root() / "library.sqlite") {}
  ~Fixture() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  std::shared_ptr<NoteSession> openSession(std::shared_ptr<const SymmetricKey> key) {
    NoteStore store(database, std::nullopt, paths);
    const std::string id = store.create("Benchmark note\n", std::chrono::system_clock::now()).id;
    NoteSession::Options options;
    options.scheduler = std::make_shared<IdleScheduler>();
    return NoteSession::open(id, std::make_shared<PlainNoteSessionStore>(store), paths.journal(), std::move(key),
                             options);
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

struct Samples {
  std::vector<double> apply;
  std::vector<double> bare;
};
std::map<std::string, Samples> samples;

ChangeSet typing(const std::string& text) {
  return ChangeSet(
      {ChangeSet::Section::retain(static_cast<std::int64_t>(text.size())), ChangeSet::Section::replace(0, "x")});
}

// The length of the journal line for this transaction (LF included).
std::size_t lineLength(const std::string& id, std::int64_t revision, const ChangeSet& change, bool sealed) {
  const std::size_t json = JournalRecords::entryJSON(JournalEntry{id, revision, change}).size();
  if (!sealed) return json + 1;
  // prefix + Base64 of nonce, ciphertext and tag
  return JournalCodec::entryPrefix.size() + (json + 28 + 2) / 3 * 4 + 1;
}

void BM_ApplyAgainstBareWriteAndSync(benchmark::State& state, bool sealed) {
  Fixture& f = fixture();
  const auto key = sealed ? std::make_shared<const SymmetricKey>(SymmetricKey::generate()) : nullptr;
  const auto session = f.openSession(key);
  Samples& out = samples[sealed ? "sealed" : "plain"];
  const auto barePath = f.paths.journal() / (sealed ? "bare-sealed.jsonl" : "bare-plain.jsonl");
  const int fd = ::open(barePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  std::int64_t tx = 0;
  for (auto _ : state) {
    const ChangeSet change = typing(session->text());
    const std::string id = "tx-" + std::to_string(tx++);
    const std::string line(lineLength(id, session->revision(), change, sealed) - 1, 'x');

    auto start = Clock::now();
    const ApplyResult result = session->apply(id, session->revision(), change);
    const double applySeconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.kind != ApplyResult::Kind::acked) state.SkipWithError("not acknowledged");

    const std::string bareLine = line + "\n";
    start = Clock::now();
    if (::write(fd, bareLine.data(), bareLine.size()) != static_cast<ssize_t>(bareLine.size()) || ::fsync(fd) != 0) {
      state.SkipWithError("write failed");
    }
    const double bareSeconds = std::chrono::duration<double>(Clock::now() - start).count();

    state.SetIterationTime(applySeconds);
    out.apply.push_back(applySeconds);
    out.bare.push_back(bareSeconds);
  }
  ::close(fd);
}
BENCHMARK_CAPTURE(BM_ApplyAgainstBareWriteAndSync, plain, false)->UseManualTime()->Iterations(2000);
BENCHMARK_CAPTURE(BM_ApplyAgainstBareWriteAndSync, sealed, true)->UseManualTime()->Iterations(2000);

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, static_cast<std::size_t>(p * static_cast<double>(values.size())))];
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const auto& [form, s] : samples) {
    const double applyP99 = percentile(s.apply, 0.99);
    const double bareP99 = percentile(s.bare, 0.99);
    std::cout << form << " journal\n  apply():       p50 " << percentile(s.apply, 0.5) * 1e6 << " us, p99 "
              << applyP99 * 1e6 << " us\n  write + fsync: p50 " << percentile(s.bare, 0.5) * 1e6 << " us, p99 "
              << bareP99 * 1e6 << " us\n  p99 ratio apply / bare: " << (bareP99 > 0 ? applyP99 / bareP99 : 0) << "\n";
  }
  return 0;
}
