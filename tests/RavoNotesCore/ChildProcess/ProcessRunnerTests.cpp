#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "RavoNotesCore/ChildProcess/ProcessRunner.h"
#include "RavoNotesCore/Support/UniqueDescriptor.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::TemporaryDirectory;

class ProcessRunnerTest : public ::testing::Test {
 protected:
  // A fake program: a shell script written by the test.
  fs::path program(const std::string& name, const std::string& body) {
    const fs::path path = dir_ / name;
    testing::writeText(path, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  fs::path pidFile(const std::string& name) const { return dir_ / name; }

  // True once the process whose pid the fake wrote to `file` has ended (a
  // zombie waiting for its reaper counts as ended).
  static bool gone(const fs::path& file) {
    const std::string pid = std::to_string(std::stoi(testing::readText(file)));
    for (int i = 0; i < 100; ++i) {
      std::ifstream stat("/proc/" + pid + "/stat");
      std::string line;
      if (!std::getline(stat, line)) return true;
      const auto close = line.rfind(')');
      if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  TemporaryDirectory dir_;
};

TEST_F(ProcessRunnerTest, ReturnsStatusAndBothStreamsComplete) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const std::string big(3'000'000, 'o');
  const std::string bigErr(2'000'000, 'e');
  const Case cases[] = {
      {"arguments verbatim",
       R"(for a in "$@"; do printf '[%s]' "$a"; done)",
       {"two words", "$HOME", "'q'", "*", ""},
       0,
       "[two words][$HOME]['q'][*][]",
       ""},
      {"exit code and stderr", "echo failed >&2; exit 3", {}, 3, "", "failed\n"},
      {"stdin is empty at once", "cat; echo done", {}, 0, "done\n", ""},
      {"megabytes on both streams",
       "head -c 3000000 /dev/zero | tr '\\0' o; head -c 2000000 /dev/zero | tr '\\0' e >&2",
       {},
       0,
       big,
       bigErr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto output =
        ProcessRunner::run(program("fake", c.script), c.arguments, {.timeout = std::chrono::seconds(20)});
    EXPECT_EQ(output.status, c.status);
    EXPECT_FALSE(output.terminatedBySignal);
    EXPECT_EQ(output.standardOutput.size(), c.out.size());
    EXPECT_TRUE(output.standardOutput == c.out);
    EXPECT_TRUE(output.standardError == c.err);
  }
}

TEST_F(ProcessRunnerTest, AnEndBySignalIsAResult) {
  const auto output = ProcessRunner::run(program("fake", "kill -KILL $$"), {});
  EXPECT_TRUE(output.terminatedBySignal);
  EXPECT_EQ(output.status, SIGKILL);
}

TEST_F(ProcessRunnerTest, StopsOnTimeOutCancelAndOutputCapAndLeavesNoProcess) {
  struct Case {
    const char* name;
    std::string script;
    ProcessRunner::Options options;
    ProcessRunner::Stop::Kind kind;
    double minimumSeconds;
    double maximumSeconds;
  };
  int asked = 0;
  const Case cases[] = {
      {"time-out",
       "echo $$ > '" + pidFile("pid").string() + "'; exec sleep 30",
       {.timeout = std::chrono::milliseconds(300)},
       ProcessRunner::Stop::Kind::timedOut,
       0.3,
       1.5},
      {"zero time-out",
       "echo $$ > '" + pidFile("pid").string() + "'; exec sleep 30",
       {.timeout = std::chrono::seconds(0)},
       ProcessRunner::Stop::Kind::timedOut,
       0,
       1.5},
      {"SIGTERM ignored",
       "trap '' TERM; echo $$ > '" + pidFile("pid").string() + "'; while :; do sleep 0.05; done",
       {.timeout = std::chrono::milliseconds(300), .terminateGrace = std::chrono::milliseconds(700)},
       ProcessRunner::Stop::Kind::timedOut,
       1.0,
       2.5},
      {"cancel",
       "echo $$ > '" + pidFile("pid").string() + "'; exec sleep 30",
       {.timeout = std::chrono::seconds(20), .isCancelled = [&asked] { return ++asked >= 2; }},
       ProcessRunner::Stop::Kind::cancelled,
       0.25,
       1.5},
      {"output over the cap",
       "echo $$ > '" + pidFile("pid").string() + "'; head -c 5000 /dev/zero; exec sleep 30",
       {.timeout = std::chrono::seconds(20), .maxOutputBytes = 1000},
       ProcessRunner::Stop::Kind::outputTooLarge,
       0,
       1.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(pidFile("pid"));
    const auto started = Clock::now();
    const auto stop = testing::expectError<ProcessRunner::Stop>(
        [&] { (void)ProcessRunner::run(program("fake", c.script), {}, c.options); });
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_EQ(stop.kind, c.kind);
    EXPECT_GE(seconds, c.minimumSeconds);
    EXPECT_LE(seconds, c.maximumSeconds);
    if (fs::exists(pidFile("pid"))) {
      EXPECT_TRUE(gone(pidFile("pid")));
    }
  }
  EXPECT_EQ(ProcessRunner::Stop(ProcessRunner::Stop::Kind::outputTooLarge, 1000).description(),
            "the program wrote more than 1000 bytes of output");
}

TEST_F(ProcessRunnerTest, AnEndedChildWinsOverCancellation) {
  const auto output = ProcessRunner::run(program("fake", "echo quick"), {},
                                         {.timeout = std::chrono::seconds(20), .isCancelled = [] { return true; }});
  EXPECT_EQ(output.standardOutput, "quick\n");
}

TEST_F(ProcessRunnerTest, ALingeringGrandchildIsKilledAtTheDeadline) {
  const auto started = Clock::now();
  const auto output = ProcessRunner::run(
      program("fake", "sh -c 'echo $$ > \"" + pidFile("grandchild").string() + "\"; exec sleep 30' &\necho parent"), {},
      {.timeout = std::chrono::milliseconds(800)});
  EXPECT_LT(std::chrono::duration<double>(Clock::now() - started).count(), 2.0);
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.standardOutput, "parent\n");
  EXPECT_TRUE(gone(pidFile("grandchild")));
}

TEST_F(ProcessRunnerTest, NoDescriptorOfOursReachesTheChild) {
  // Planted without close-on-exec, as a lock file opened by other code may be.
  testing::writeText(dir_ / "planted-marker", "");
  UniqueDescriptor planted(::open((dir_ / "planted-marker").c_str(), O_RDONLY));
  ASSERT_TRUE(planted);
  const auto output = ProcessRunner::run("/bin/ls", {"-l", "/proc/self/fd/"});
  EXPECT_EQ(output.status, 0);
  EXPECT_EQ(output.standardOutput.find("planted-marker"), std::string::npos) << output.standardOutput;
}

TEST_F(ProcessRunnerTest, AProgramThatCannotStartIsAStartError) {
  const fs::path notExecutable = dir_ / "plain";
  testing::writeText(notExecutable, "#!/bin/sh\n");
  struct Case {
    fs::path path;
    int code;
  };
  for (const auto& c : {Case{dir_ / "missing", ENOENT}, Case{notExecutable, EACCES}}) {
    SCOPED_TRACE(c.path.string());
    const auto error = testing::expectError<ProcessStartError>([&] { (void)ProcessRunner::run(c.path, {}); });
    EXPECT_EQ(error.code, c.code);
  }
}

}  // namespace
}  // namespace ravo
