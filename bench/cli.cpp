// Whole-process cost of `ravonotes list` (a page of 50 and all notes),
// `search` (a rare word's first 50, every hit of a common word) and `cat <id>`
// on a library of 50,000 notes, start-up included, each next to a process
// that runs the equivalent SQL through the project's SQLite on a read-only
// connection (this program started again with --run-sql). Each run reports
// the child's own peak memory ("peak_MiB"; children are started from a small
// process forked before the library is built); after the runs the program
// prints the ratio tool / SQL of each pair, for time and for peak memory.
//
//   build/release/bench/bench_cli [--benchmark_min_time=...]
//
// The tool is looked up beside this program (../RavoNotesAutomation/ravonotes)
// unless RAVONOTES_TOOL names it. The library is shared with bench_listing
// (support/BenchLibrary.h): built once per run in a temporary folder, or kept
// in RAVONOTES_BENCH_LIBRARY.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BenchLibrary.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"

extern char** environ;

namespace {

std::filesystem::path selfPath() {
  return std::filesystem::read_symlink("/proc/self/exe");
}

std::filesystem::path toolPath() {
  if (const char* tool = std::getenv("RAVONOTES_TOOL")) return tool;
  return selfPath().parent_path().parent_path() / "RavoNotesAutomation" / "ravonotes";
}

struct ChildRun {
  int status = -1;     // exit status, -1 when it did not exit normally
  double peakMiB = 0;  // the child's peak resident memory
};

// Runs a program with its output sent to /dev/null, from this process.
ChildRun runProgramHere(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = 0;
  int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ChildRun run;
  if (failed != 0) return run;
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}

// The measured children are started by a small process forked at the very
// start of main, before the library is built. Linux carries the memory
// high-water mark of the process that starts a program over into the
// program's own peak across exec, so a child started from this process
// would report at least this process's peak (the built library's caches).
//
// Requests on the socket: a word count, then each word (length, bytes), the
// program first. Each answer: the exit status and the peak in KiB.
int gSpawnerSocket = -1;
pid_t gSpawner = -1;

bool sendAll(int fd, const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t sent = ::write(fd, bytes, size);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

bool receiveAll(int fd, void* data, std::size_t size) {
  char* bytes = static_cast<char*>(data);
  while (size > 0) {
    ssize_t received = ::read(fd, bytes, size);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) return false;
    bytes += received;
    size -= static_cast<std::size_t>(received);
  }
  return true;
}

struct SpawnAnswer {
  int status;
  long peakKiB;
};

[[noreturn]] void serveSpawns(int fd) {
  for (;;) {
    std::uint32_t count = 0;
    if (!receiveAll(fd, &count, sizeof count) || count == 0) ::_exit(0);
    std::vector<std::string> words(count);
    for (std::string& word : words) {
      std::uint32_t length = 0;
      if (!receiveAll(fd, &length, sizeof length)) ::_exit(1);
      word.resize(length);
      if (!receiveAll(fd, word.data(), length)) ::_exit(1);
    }
    const ChildRun run = runProgramHere(words[0], std::vector<std::string>(words.begin() + 1, words.end()));
    const SpawnAnswer answer{run.status, static_cast<long>(run.peakMiB * 1024.0)};
    if (!sendAll(fd, &answer, sizeof answer)) ::_exit(1);
  }
}

void startSpawner() {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(sockets[0]);
    serveSpawns(sockets[1]);
  }
  ::close(sockets[1]);
  if (pid < 0) {
    ::close(sockets[0]);
    return;
  }
  gSpawner = pid;
  gSpawnerSocket = sockets[0];
}

void stopSpawner() {
  if (gSpawner < 0) return;
  ::close(gSpawnerSocket);  // end of requests
  ::waitpid(gSpawner, nullptr, 0);
  gSpawner = -1;
  gSpawnerSocket = -1;
}

// Runs a program with its output sent to /dev/null, through the spawner when
// it runs.
ChildRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
  if (gSpawner < 0) return runProgramHere(program, arguments);
  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::string request;
  auto append = [&](std::uint32_t value) { request.append(reinterpret_cast<const char*>(&value), sizeof value); };
  append(static_cast<std::uint32_t>(words.size()));
  for (const std::string& word : words) {
    append(static_cast<std::uint32_t>(word.size()));
    request += word;
  }
  SpawnAnswer answer{};
  ChildRun run;
  if (!sendAll(gSpawnerSocket, request.data(), request.size()) || !receiveAll(gSpawnerSocket, &answer, sizeof answer)) {
    return run;
  }
  run.status = answer.status;
  run.peakMiB = static_cast<double>(answer.peakKiB) / 1024.0;
  return run;
}

ravo::bench::BenchLibrary* gLibrary = nullptr;
std::map<std::string, double> gPeakMiB;  // by benchmark name, for the memory ratios

// The printed fields of a listing (id, title, direct tags, byte length), in
// the list order; a search also reads the text to count matches.
const std::string kListFields =
    "SELECT n.id, n.title, (SELECT group_concat(t.displayPath) FROM note_tag nt JOIN tag t ON t.id = nt.tagId "
    "WHERE nt.noteId = n.id AND nt.isDirect), octet_length(n.text) FROM note n "
    "WHERE n.deletedAt IS NULL AND n.location = 'notes'";
const std::string kOrder = " ORDER BY n.isPinnedGlobal DESC, n.modifiedAt DESC, n.id ASC";
const std::string kSearchFields =
    "SELECT n.id, n.title, (SELECT group_concat(t.displayPath) FROM note_tag nt JOIN tag t ON t.id = nt.tagId "
    "WHERE nt.noteId = n.id AND nt.isDirect), octet_length(n.text), n.text FROM note n "
    "WHERE n.rowid IN (SELECT rowid FROM note_fts_trigram WHERE note_fts_trigram MATCH ?) "
    "AND n.deletedAt IS NULL AND n.location = 'notes'";
const std::string kCatSQL = "SELECT text FROM note WHERE id = ? AND deletedAt IS NULL";

void runChild(benchmark::State& state, const std::string& name, const std::string& program,
              const std::vector<std::string>& arguments) {
  double peak = 0;
  for (auto _ : state) {
    const ChildRun run = runProgram(program, arguments);
    if (run.status != 0) {
      state.SkipWithError((program + " exited with status " + std::to_string(run.status)).c_str());
      return;
    }
    peak = std::max(peak, run.peakMiB);
  }
  state.counters["peak_MiB"] = peak;
  gPeakMiB[name] = peak;
}

void toolBenchmark(benchmark::State& state, const std::string& name, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"--data-dir", gLibrary->root().string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  runChild(state, "BM_Tool" + name, toolPath().string(), words);
}

// This program again, in --run-sql mode, on the library's database.
void sqlBenchmark(benchmark::State& state, const std::string& name, const std::string& sql,
                  const std::vector<std::string>& arguments = {}) {
  std::vector<std::string> words = {"--run-sql", gLibrary->database().string(), sql};
  words.insert(words.end(), arguments.begin(), arguments.end());
  runChild(state, "BM_SQL" + name, selfPath().string(), words);
}

std::string quoted(const char* word) {
  return std::string("\"") + word + "\"";
}

void BM_ToolListPage(benchmark::State& state) {
  toolBenchmark(state, "ListPage", {"list", "-n", "50"});
}
void BM_SQLListPage(benchmark::State& state) {
  sqlBenchmark(state, "ListPage", kListFields + kOrder + " LIMIT 50");
}
void BM_ToolList(benchmark::State& state) {
  toolBenchmark(state, "List", {"list"});
}
void BM_SQLList(benchmark::State& state) {
  sqlBenchmark(state, "List", kListFields + kOrder);
}
void BM_ToolSearchPage(benchmark::State& state) {
  toolBenchmark(state, "SearchPage", {"search", ravo::bench::kRareWord, "-n", "50"});
}
void BM_SQLSearchPage(benchmark::State& state) {
  sqlBenchmark(state, "SearchPage", kSearchFields + kOrder + " LIMIT 50", {quoted(ravo::bench::kRareWord)});
}
void BM_ToolSearchCommon(benchmark::State& state) {
  toolBenchmark(state, "SearchCommon", {"search", ravo::bench::kCommonWord});
}
void BM_SQLSearchCommon(benchmark::State& state) {
  sqlBenchmark(state, "SearchCommon", kSearchFields + kOrder, {quoted(ravo::bench::kCommonWord)});
}
void BM_ToolCat(benchmark::State& state) {
  toolBenchmark(state, "Cat", {"cat", gLibrary->middleNoteID()});
}
void BM_SQLCat(benchmark::State& state) {
  sqlBenchmark(state, "Cat", kCatSQL, {gLibrary->middleNoteID()});
}

const char* const kPairs[] = {"ListPage", "List", "SearchPage", "SearchCommon", "Cat"};

BENCHMARK(BM_ToolListPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SQLListPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ToolList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SQLList)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ToolSearchPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SQLSearchPage)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ToolSearchCommon)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SQLSearchCommon)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_ToolCat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_SQLCat)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

// --run-sql DATABASE SQL [ARGUMENT...]: opens the database read-only, runs the
// statement with the text arguments and prints every row, one value a line.
int runSQL(int argc, char** argv) {
  try {
    // As the sqlite3 shell reads: no memory map.
    ravo::DatabaseConfiguration configuration = ravo::AppDatabase::configuration();
    configuration.memoryMapBytes = 0;
    auto db = ravo::Database::open(argv[2], ravo::Database::OpenMode::readOnly, configuration);
    ravo::StatementArguments arguments;
    for (int i = 4; i < argc; ++i) arguments.emplace_back(std::string(argv[i]));
    std::string out;
    db->forEach(argv[3], arguments, [&](const ravo::Row& row) {
      for (std::size_t i = 0; i < row.count(); ++i) {
        if (const std::string* text = row[i].text()) out += *text;
        out += '\n';
      }
      if (out.size() > (1 << 16)) {
        std::fwrite(out.data(), 1, out.size(), stdout);
        out.clear();
      }
    });
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "--run-sql") == 0) return runSQL(argc, argv);
  startSpawner();
  benchmark::Initialize(&argc, argv);
  {
    ravo::bench::BenchLibrary library("cli");
    gLibrary = &library;
    ravo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> pairs;
    for (const char* name : kPairs) {
      pairs.push_back({std::string("tool/sql ") + name, {std::string("BM_Tool") + name, std::string("BM_SQL") + name}});
    }
    reporter.printRatios(pairs);
    for (const char* name : kPairs) {
      auto tool = gPeakMiB.find(std::string("BM_Tool") + name);
      auto sql = gPeakMiB.find(std::string("BM_SQL") + name);
      if (tool == gPeakMiB.end() || sql == gPeakMiB.end() || sql->second <= 0) continue;
      std::printf("peak memory tool/sql %s: %.2f (%.1f / %.1f MiB)\n", name, tool->second / sql->second, tool->second,
                  sql->second);
    }
    gLibrary = nullptr;
  }
  stopSpawner();
  benchmark::Shutdown();
  return 0;
}
