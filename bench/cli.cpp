// Whole-process cost of `ravonotes list`, `search <word>` and `cat <id>` on a
// library of 50,000 notes, start-up included, each next to the bare SQL query
// that fetches the same rows through the project's SQLite. After the runs the
// program prints the ratio tool / SQL of each pair.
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
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "BenchLibrary.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"

extern char** environ;

namespace {

std::filesystem::path toolPath() {
  if (const char* tool = std::getenv("RAVONOTES_TOOL")) return tool;
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "RavoNotesAutomation" /
         "ravonotes";
}

// Runs the tool with its output sent to /dev/null; returns its exit status.
int runTool(const std::vector<std::string>& arguments) {
  static const std::string program = toolPath().string();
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
  if (failed != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ravo::bench::BenchLibrary* gLibrary = nullptr;

const char* const kListSQL =
    "SELECT n.id, n.title, (SELECT group_concat(t.displayPath) FROM note_tag nt JOIN tag t ON t.id = nt.tagId "
    "WHERE nt.noteId = n.id AND nt.isDirect), length(CAST(n.text AS BLOB)) FROM note n "
    "WHERE n.deletedAt IS NULL AND n.location = 'notes' ORDER BY n.isPinnedGlobal DESC, n.modifiedAt DESC, n.id ASC";
const char* const kSearchSQL =
    "SELECT n.id, n.title, (SELECT group_concat(t.displayPath) FROM note_tag nt JOIN tag t ON t.id = nt.tagId "
    "WHERE nt.noteId = n.id AND nt.isDirect), length(CAST(n.text AS BLOB)), n.text FROM note n "
    "JOIN note_search_content s ON s.noteId = n.id "
    "WHERE s.rowid IN (SELECT rowid FROM note_fts WHERE note_fts MATCH ?) AND n.deletedAt IS NULL "
    "AND n.location = 'notes' ORDER BY n.isPinnedGlobal DESC, n.modifiedAt DESC, n.id ASC";
const char* const kCatSQL = "SELECT text FROM note WHERE id = ? AND deletedAt IS NULL";

void toolBenchmark(benchmark::State& state, const std::vector<std::string>& arguments) {
  std::vector<std::string> words = {"--data-dir", gLibrary->root().string()};
  words.insert(words.end(), arguments.begin(), arguments.end());
  for (auto _ : state) {
    int status = runTool(words);
    if (status != 0) {
      state.SkipWithError(("ravonotes exited with status " + std::to_string(status)).c_str());
      break;
    }
  }
}

// Opens a read-only connection per iteration, as a process would, and reads
// every row of the query.
void sqlBenchmark(benchmark::State& state, const char* sql, const ravo::StatementArguments& arguments) {
  for (auto _ : state) {
    auto db = ravo::Database::open(gLibrary->database().string(), ravo::Database::OpenMode::readOnly,
                                   ravo::AppDatabase::configuration());
    std::size_t bytes = 0;
    db->forEach(sql, arguments, [&](const ravo::Row& row) { bytes += row.count(); });
    benchmark::DoNotOptimize(bytes);
  }
}

void BM_ToolList(benchmark::State& state) {
  toolBenchmark(state, {"list"});
}
void BM_SQLList(benchmark::State& state) {
  sqlBenchmark(state, kListSQL, {});
}
void BM_ToolSearch(benchmark::State& state) {
  toolBenchmark(state, {"search", ravo::bench::kRareWord});
}
void BM_SQLSearch(benchmark::State& state) {
  sqlBenchmark(state, kSearchSQL, {std::string(ravo::bench::kRareWord)});
}
void BM_ToolCat(benchmark::State& state) {
  toolBenchmark(state, {"cat", gLibrary->middleNoteID()});
}
void BM_SQLCat(benchmark::State& state) {
  sqlBenchmark(state, kCatSQL, {gLibrary->middleNoteID()});
}

BENCHMARK(BM_ToolList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SQLList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ToolSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SQLSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ToolCat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SQLCat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  {
    ravo::bench::BenchLibrary library("cli");
    gLibrary = &library;
    ravo::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> pairs;
    for (const char* name : {"List", "Search", "Cat"}) {
      pairs.push_back({std::string("tool/sql ") + name, {std::string("BM_Tool") + name, std::string("BM_SQL") + name}});
    }
    reporter.printRatios(pairs);
    gLibrary = nullptr;
  }
  benchmark::Shutdown();
  return 0;
}
