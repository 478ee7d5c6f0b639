// Runs the built ravonotes program as a process. Skipped when the program has
// not been built next to the tests (run them through ctest after a full build).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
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

// Runs the tool with `arguments`; with closedOutput its standard output is a
// pipe whose reader has already gone.
Outcome runTool(const std::vector<std::string>& arguments, bool closedOutput = false) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) return {};
  if (closedOutput) ::close(out[0]);
  pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, 0);
    std::vector<char*> argv;
    std::string program = toolPath().string();
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& word : copies) argv.push_back(word.data());
    argv.push_back(nullptr);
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
  Outcome closed = runTool({"help", "all"}, /*closedOutput=*/true);
  EXPECT_EQ(closed.status, 128 + SIGPIPE);
  EXPECT_EQ(closed.err, "");
  const std::string full = "'" + toolPath().string() + "' help all > /dev/full 2>/dev/null";
  int status = std::system(full.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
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
