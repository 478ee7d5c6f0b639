// Launch to first window: the application started on a library of 10,000
// notes until its main window is on the screen (the X server lists it),
// then quit with SIGTERM. Each iteration is a fresh process on the same
// library. Needs a display and a session bus:
//
//   tests/TestSupport/run-with-display.sh build/release/bench/bench_app_launch
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "BenchLibrary.h"

extern char** environ;

namespace {

using namespace ravo;

// Whether the X server lists a top-level window titled "Ravo Notes" of the
// main window's size.
bool mainWindowShown() {
  FILE* tree = ::popen("xwininfo -root -tree 2>/dev/null", "r");
  if (!tree) return false;
  bool shown = false;
  char line[1024];
  while (std::fgets(line, sizeof line, tree)) {
    const std::string text(line);
    if (text.find("\"Ravo Notes\": (") != std::string::npos && text.find("1100x700") != std::string::npos) shown = true;
  }
  ::pclose(tree);
  return shown;
}

void BM_LaunchToFirstWindow(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run it through tests/TestSupport/run-with-display.sh");
    return;
  }
  bench::BenchLibrary library("app-launch", 10'000);
  const std::string program = std::string(RAVO_BINARY_DIR) + "/RavoNotes/RavoNotes";
  for (auto _ : state) {
    std::vector<std::string> words = {program, "--data-dir", library.root().native()};
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("the application could not be started");
      return;
    }
    const auto deadline = started + std::chrono::seconds(30);
    bool shown = false;
    while (!(shown = mainWindowShown()) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!shown) {
      state.SkipWithError("no main window within 30 s");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
}
BENCHMARK(BM_LaunchToFirstWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
