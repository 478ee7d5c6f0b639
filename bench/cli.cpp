// Whole-process cost of `ravonotes list`, `search <word>` and `cat <id>` on a
// library of 50,000 notes, start-up included, each next to the bare SQL query
// that fetches the same rows through the project's SQLite. After the runs the
// program prints the ratio tool / SQL of each pair.
//
//   build/release/bench/bench_cli [--benchmark_min_time=...]
//
// The tool is looked up beside this program (../RavoNotesAutomation/ravonotes)
// unless RAVONOTES_TOOL names it. The library is built once per run in a
// temporary folder and removed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Library/AppPaths.h"

extern char** environ;

namespace {

constexpr int kNoteCount = 50'000;
constexpr const char* kRareWord = "zephyrine";  // in about one note of a hundred

struct Library {
  std::filesystem::path root;
  std::filesystem::path database;
  std::string catID;
};

const std::vector<std::string>& vocabulary() {
  static const std::vector<std::string> words = {
      "meeting", "garden",  "river",   "project", "budget",  "travel", "recipe", "window", "planet",  "signal",
      "harvest", "lantern", "copper",  "meadow",  "thunder", "violet", "anchor", "marble", "compass", "orchard",
      "pepper",  "silver",  "journal", "kettle",  "harbor",  "canvas", "forest", "ember",  "glacier", "saddle"};
  return words;
}

// A deterministic library: titles, a few paragraphs, tags on half the notes.
Library buildLibrary(const std::filesystem::path& root) {
  using namespace ravo;
  std::filesystem::create_directories(root);
  AppPaths paths(root);
  Library library{root, paths.database(), {}};
  AppDatabase database(paths.database());
  std::mt19937 random(20261217);
  const auto& words = vocabulary();
  const Date start = std::chrono::system_clock::now() - std::chrono::hours(24 * 365);
  database.pool()->write([&](Database& db) {
    const std::vector<std::string> tags = {"work", "work/meetings", "home", "reading", "ideas"};
    std::vector<std::string> tagIDs;
    for (const std::string& tag : tags) {
      tagIDs.push_back(newTimeOrderedID(start));
      db.execute("INSERT INTO tag (id, pathKey, displayPath) VALUES (?, ?, ?)", {tagIDs.back(), tag, tag});
    }
    Statement note = db.prepare(
        "INSERT INTO note (id, text, title, titleKey, subtitle, createdAt, modifiedAt, location) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, 'notes')");
    Statement search = db.prepare("INSERT INTO note_search_content (noteId, title, body) VALUES (?, ?, ?)");
    Statement link = db.prepare("INSERT INTO note_tag (noteId, tagId, isDirect) VALUES (?, ?, ?)");
    Statement stats = db.prepare("INSERT INTO note_stats (noteId, openTodos, doneTodos, isEmpty) VALUES (?, ?, ?, 0)");
    for (int i = 0; i < kNoteCount; ++i) {
      const Date created = start + std::chrono::seconds(i * 600);
      const std::string id = newTimeOrderedID(created);
      const std::string title = "Note " + std::to_string(i) + " about " + words[random() % words.size()];
      std::string body;
      for (int w = 0; w < 120; ++w) {
        body += words[random() % words.size()];
        body += (w % 15 == 14) ? "\n" : " ";
      }
      if (i % 100 == 7) body += std::string(kRareWord) + " sighting\n";
      std::string text = "# " + title + "\n" + body;
      int tag = i % 2 == 0 ? static_cast<int>(random() % tags.size()) : -1;
      if (tag >= 0) text += "\n#" + tags[static_cast<std::size_t>(tag)] + "\n";
      const std::string date = formatDatabaseDate(created);
      note.execute({id, text, title, title, body.substr(0, 80), date, date});
      search.execute({id, title, text});
      stats.execute({id, static_cast<std::int64_t>(i % 3), static_cast<std::int64_t>(i % 2)});
      if (tag >= 0) {
        link.execute({id, tagIDs[static_cast<std::size_t>(tag)], true});
        if (tags[static_cast<std::size_t>(tag)] == "work/meetings") link.execute({id, tagIDs[0], false});
      }
      if (i == kNoteCount / 2) library.catID = id;
    }
  });
  return library;
}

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

Library* gLibrary = nullptr;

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
  std::vector<std::string> words = {"--data-dir", gLibrary->root.string()};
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
    auto db = ravo::Database::open(gLibrary->database.string(), ravo::Database::OpenMode::readOnly,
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
  toolBenchmark(state, {"search", kRareWord});
}
void BM_SQLSearch(benchmark::State& state) {
  sqlBenchmark(state, kSearchSQL, {std::string(kRareWord)});
}
void BM_ToolCat(benchmark::State& state) {
  toolBenchmark(state, {"cat", gLibrary->catID});
}
void BM_SQLCat(benchmark::State& state) {
  sqlBenchmark(state, kCatSQL, {gLibrary->catID});
}

BENCHMARK(BM_ToolList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SQLList)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ToolSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SQLSearch)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ToolCat)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SQLCat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Prints the usual table and remembers each benchmark's time per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / ("ravonotes-bench-" + std::to_string(::getpid()));
  auto started = std::chrono::steady_clock::now();
  Library library = buildLibrary(root);
  gLibrary = &library;
  std::cerr << "built a library of " << kNoteCount << " notes in "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
            << " s\n";
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* name : {"List", "Search", "Cat"}) {
    auto tool = reporter.times.find(std::string("BM_Tool") + name + "/min_time:2.000");
    auto sql = reporter.times.find(std::string("BM_SQL") + name + "/min_time:2.000");
    if (tool == reporter.times.end() || sql == reporter.times.end() || sql->second <= 0) continue;
    std::cout << "ratio tool/sql " << name << ": " << tool->second / sql->second << "\n";
  }
  std::filesystem::remove_all(root);
  benchmark::Shutdown();
  return 0;
}
