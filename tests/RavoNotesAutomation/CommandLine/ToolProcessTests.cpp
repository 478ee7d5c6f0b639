// Runs the built ravonotes program as a process. Skipped when the program has
// not been built next to the tests (run them through ctest after a full build).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "TestLibrary.h"

namespace ravo {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

std::filesystem::path toolPath() {
  const char* binary = std::getenv("RAVONOTES_TEST_BINARY_DIR");
  if (!binary) return {};
  return std::filesystem::path(binary) / "RavoNotesAutomation" / "ravonotes";
}

std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return text;
}

enum class Output { pipe, closedPipe, fullDisk };

// Who runs the tool: this user, or (when this is the superuser, whom file
// modes do not stop) the unprivileged user "nobody".
enum class User { self, unprivileged };

// Runs the tool with `arguments`; its standard output is a pipe read here, a
// pipe whose reader has already gone, or a device that is always full.
Outcome runTool(const std::vector<std::string>& arguments, Output output = Output::pipe,
                const std::string& input = "/dev/null", User user = User::self) {
  const bool closedOutput = output != Output::pipe;
  // Everything the child needs is made before fork: tests run it from threads.
  std::string program = toolPath().string();
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  argv.push_back(program.data());
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
  if (closedOutput) ::close(out[0]);
  const bool dropPrivileges = user == User::unprivileged && ::geteuid() == 0;
  pid_t child = ::fork();
  if (child == 0) {
    if (dropPrivileges && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(126);
    if (output == Output::fullDisk) {
      ::close(out[1]);
      out[1] = ::open("/dev/full", O_WRONLY);
    }
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    int in = ::open(input.c_str(), O_RDONLY);
    ::dup2(in, 0);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(err[1]);
  Outcome outcome;
  if (!closedOutput) outcome.out = drain(out[0]);
  outcome.err = drain(err[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return outcome;
}

class ToolProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(toolPath())) GTEST_SKIP() << "ravonotes is not built";
  }
};

TEST_F(ToolProcess, VersionAndUsageErrors) {
  Outcome version = runTool({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "1.3.0 (12)\n");
  Outcome usage = runTool({"list", "--limit", "x"});
  EXPECT_EQ(usage.status, 64);
  EXPECT_EQ(usage.out, "");
  EXPECT_EQ(usage.err.rfind("Error: The value 'x' is invalid for '--limit <limit>'\n", 0), 0u);
  Outcome json = runTool({"list", "--format", "json", "--limit", "x"});
  EXPECT_EQ(json.status, 64);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(json.out.rfind("{\"error\":{\"code\":\"usage\"", 0), 0u);
}

TEST_F(ToolProcess, CreatesANoteFromATemplate) {
  testing::TestLibrary library;
  (void)library.addNote("# Standup\n#template\nNotes for {{title}}\n");
  const std::string root = library.paths().root().string();
  Outcome created = runTool({"--data-dir", root, "create", "Monday", "--template", "standup", "--fields", "content"});
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_NE(created.out.find("Notes for Monday"), std::string::npos) << created.out;
  Outcome missing = runTool({"--data-dir", root, "create", "--template", "Weekly"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: No template with title: Weekly\n");
}

TEST_F(ToolProcess, AClosedPipeEndsSilentlyAndAFullDiskReports) {
  testing::TestLibrary library;
  for (int index = 0; index < 300; ++index) (void)library.addNote("# Note " + std::to_string(index) + "\nbody\n");
  const std::string root = library.paths().root().string();
  for (const auto& arguments : std::vector<std::vector<std::string>>{{"help", "all"}, {"--data-dir", root, "list"}}) {
    SCOPED_TRACE(arguments.back());
    Outcome closed = runTool(arguments, Output::closedPipe);
    EXPECT_EQ(closed.status, 128 + SIGPIPE);
    EXPECT_EQ(closed.err, "");
    Outcome full = runTool(arguments, Output::fullDisk);
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.err, "Error: The output could not be written: No space left on device\n");
  }
}

// Runs `count` copies of the tool at once, each with the same arguments.
std::vector<Outcome> runInParallel(int count, const std::vector<std::string>& arguments) {
  std::vector<std::future<Outcome>> running;
  for (int index = 0; index < count; ++index) {
    running.push_back(std::async(std::launch::async, [&] { return runTool(arguments); }));
  }
  std::vector<Outcome> outcomes;
  for (auto& outcome : running) outcomes.push_back(outcome.get());
  return outcomes;
}

TEST_F(ToolProcess, ParallelCreatesWithOneTitleMakeOneNote) {
  testing::TestLibrary library;
  const std::string root = library.paths().root().string();
  const std::vector<Outcome> outcomes = runInParallel(
      16, {"--data-dir", root, "create", "Daily Plan", "--if-not-exists", "--fields", "id", "--format", "json"});
  std::set<std::string> ids;
  for (const Outcome& outcome : outcomes) {
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    ids.insert(outcome.out);
  }
  EXPECT_EQ(ids.size(), 1u);
  EXPECT_EQ(
      library.database().pool()->read([](Database& db) { return db.fetchValue<int>("SELECT count(*) FROM note"); }), 1);
}

// Writers that name no base hash never fail because another got in first:
// every acknowledged append appears exactly once, in order per writer.
TEST_F(ToolProcess, ParallelAppendsToOneNoteAllLandInOrder) {
  testing::TestLibrary library;
  const std::string id = library.addNote("# Log\n" + std::string(50'000, 'x') + "\n");
  const std::string root = library.paths().root().string();
  constexpr int writers = 6;
  constexpr int appends = 3;
  auto marker = [](int writer, int index) { return "w" + std::to_string(writer) + "-" + std::to_string(index); };
  std::vector<std::future<std::vector<Outcome>>> running;
  for (int writer = 0; writer < writers; ++writer) {
    running.push_back(std::async(std::launch::async, [&, writer] {
      std::vector<Outcome> outcomes;
      for (int index = 0; index < appends; ++index) {
        outcomes.push_back(runTool({"--data-dir", root, "append", id, "--content", marker(writer, index)}));
      }
      return outcomes;
    }));
  }
  // A loaded machine may let the lock wait run out (busy, not acknowledged);
  // another writer getting in first is never a failure.
  std::vector<std::vector<bool>> acknowledged;
  for (auto& outcomes : running) {
    acknowledged.emplace_back();
    for (const Outcome& outcome : outcomes.get()) {
      if (outcome.status != 0) EXPECT_EQ(outcome.err, "Error: The library is busy. Try again in a moment.\n");
      acknowledged.back().push_back(outcome.status == 0);
    }
  }
  const std::string text = library.database().pool()->read(
      [&](Database& db) { return *db.fetchValue<std::string>("SELECT text FROM note WHERE id = ?", {id}); });
  for (int writer = 0; writer < writers; ++writer) {
    std::size_t previous = 0;
    for (int index = 0; index < appends; ++index) {
      SCOPED_TRACE(marker(writer, index));
      const std::string line = "\n" + marker(writer, index) + "\n";
      const std::size_t at = text.find(line);
      if (!acknowledged[writer][index]) continue;
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(text.find(line, at + 1), std::string::npos);
      EXPECT_GT(at, previous);
      previous = at;
    }
  }
}

// Notes stay private to their user wherever the library lies, also in a folder
// that others may read: every file and folder the tool makes is for the
// owner only.
TEST_F(ToolProcess, LibraryFilesArePrivateInAFolderOthersCanRead) {
  testing::TestLibrary library;
  const std::filesystem::path root = library.paths().root();
  std::filesystem::permissions(root, std::filesystem::perms(0755));
  testing::TemporaryDirectory folder;
  const std::filesystem::path bytes = folder.path() / "photo.png";
  ASSERT_EQ(std::system(("printf 'PNG bytes' > '" + bytes.string() + "'").c_str()), 0);
  const std::vector<std::string> dataDir = {"--data-dir", root.string()};
  auto run = [&](std::vector<std::string> words, const std::string& input = "/dev/null") {
    words.insert(words.begin(), dataDir.begin(), dataDir.end());
    Outcome outcome = runTool(words, Output::pipe, input);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    return outcome.out;
  };
  std::string id = run({"create", "Private", "--content", "secret", "--fields", "id"});
  while (!id.empty() && id.back() == '\n') id.pop_back();
  (void)run({"append", id, "--content", "more"});
  (void)run({"attachments", "add", id, "--filename", "photo.png"}, bytes.string());
  (void)run({"attachments", "add", id, "--filename", "second.png"}, bytes.string());
  (void)run({"attachments", "delete", id, "--filename", "second.png"});
  (void)run({"list"});
  int entries = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat status {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &status), 0);
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(status.st_mode & 077, 0u);
    ++entries;
  }
  EXPECT_GT(entries, 4);
}

// Gives every folder and file below `root` (and `root`) the mode `folders` or
// `files`.
void setModes(const std::filesystem::path& root, std::filesystem::perms folders, std::filesystem::perms files) {
  std::filesystem::permissions(root, folders);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    std::filesystem::permissions(entry.path(), entry.is_directory() ? folders : files);
  }
}

// A library on storage the user cannot write (read-only media, a snapshot) is
// read; a write says the library is read-only and changes nothing. With
// "pending log" the newest note is still in the write-ahead log of a process
// that has the library open.
TEST_F(ToolProcess, AReadOnlyLibraryIsReadAndRefusesWrites) {
  for (const bool pendingLog : {false, true}) {
    SCOPED_TRACE(pendingLog ? "pending log" : "closed library");
    testing::TestLibrary library;
    const std::string id = library.addNote("# Kept\nbody\n");
    // Dropping the last handle closes the database and folds its log in.
    if (!pendingLog) library.database() = AppDatabase::inMemory();
    const std::filesystem::path folder = library.paths().root().parent_path();
    const bool superuser = ::geteuid() == 0;
    using std::filesystem::perms;
    setModes(folder, superuser ? perms(0755) : perms(0555), superuser ? perms(0644) : perms(0444));
    const std::string root = library.paths().root().string();

    const Outcome listed =
        runTool({"--data-dir", root, "list", "--fields", "title"}, Output::pipe, "/dev/null", User::unprivileged);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, "Kept\n");
    const Outcome shown = runTool({"--data-dir", root, "cat", id}, Output::pipe, "/dev/null", User::unprivileged);
    EXPECT_EQ(shown.out, "# Kept\nbody\n");
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"create", "New"}, {"append", id, "--content", "more"}, {"tags", "add", id, "work"}}) {
      SCOPED_TRACE(words.front());
      std::vector<std::string> arguments = {"--data-dir", root};
      arguments.insert(arguments.end(), words.begin(), words.end());
      const Outcome refused = runTool(arguments, Output::pipe, "/dev/null", User::unprivileged);
      EXPECT_EQ(refused.status, 1);
      EXPECT_EQ(refused.err, "Error: The library is read-only: nothing can be changed in it.\n");
    }
    setModes(folder, perms(0700), perms(0600));
  }
}

TEST_F(ToolProcess, CompletionScriptsParseInTheirShells) {
  for (std::string shell : {"bash", "zsh", "fish"}) {
    SCOPED_TRACE(shell);
    if (std::system(("command -v " + shell + " >/dev/null 2>&1").c_str()) != 0) continue;
    const std::string command =
        "'" + toolPath().string() + "' --generate-completion-script " + shell + " | " + shell + " -n";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
}

}  // namespace
}  // namespace ravo
