// The application as a user meets it: real windows in the test's own X
// server and D-Bus session.
#include <gtest/gtest.h>
#include <signal.h>

#include "DesktopSession.h"
#include "RavoNotesAutomation/AppSocket/AppSocket.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {
namespace {

using namespace std::chrono_literals;

class ApplicationWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { std::filesystem::create_directories(library_); }

  std::unique_ptr<Child> start(std::vector<std::string> arguments, std::vector<std::string> environment = {}) {
    arguments.insert(arguments.begin(), applicationProgram().native());
    environment.push_back("RAVONOTES_LOG_STDERR=1");
    environment.push_back("XDG_CONFIG_HOME=" + (folder_ / "config").native());
    return std::make_unique<Child>(arguments, environment, output_);
  }
  std::string output() const { return std::filesystem::exists(output_) ? readText(output_) : std::string(); }

  // The main window appears, shows something, and SIGTERM ends the
  // application cleanly.
  void expectMainWindowThenQuitOnTerm(Child& app) {
    const std::optional<std::string> window = waitForWindow("Ravo Notes", 1100, 700, 20s);
    ASSERT_TRUE(window) << output();
    // Give the first frame time to be drawn.
    std::optional<Screenshot> shot;
    waitUntil(
        [&] {
          shot = screenshot(*window);
          return shot && shot->distinctColours >= 3;
        },
        5s);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->width, 1100);
    EXPECT_GE(shot->distinctColours, 3u) << "the window shows nothing";
    EXPECT_LT(shot->largestColourShare, 0.995);
    app.signal(SIGTERM);
    EXPECT_EQ(app.waitForExit(15s), 0) << output();
  }

  TemporaryDirectory folder_{"app-window"};
  std::filesystem::path library_ = folder_ / "Library";
  std::filesystem::path output_ = folder_ / "output.txt";
};

TEST_F(ApplicationWindowTest, OpensATemporaryLibraryInTheMainWindow) {
  auto app = start({"--data-dir", library_.native()});
  expectMainWindowThenQuitOnTerm(*app);
  EXPECT_TRUE(std::filesystem::is_regular_file(AppPaths(library_).database())) << output();
  EXPECT_EQ(output().find("could not open the library"), std::string::npos) << output();
}

TEST_F(ApplicationWindowTest, AnUnopenableDatabaseShowsTheStartUpError) {
  writeText(AppPaths(library_).database(), std::string(8192, 'x'));
  auto app = start({"--data-dir", library_.native()});
  expectMainWindowThenQuitOnTerm(*app);
  EXPECT_NE(output().find("could not open the library: "), std::string::npos) << output();
  EXPECT_EQ(readText(AppPaths(library_).database()), std::string(8192, 'x')) << "the broken file is left alone";
}

// A refused override is reported in an alert that offers only "Quit".
TEST_F(ApplicationWindowTest, ARefusedOverrideShowsAnAlertInsteadOfALibrary) {
  auto app = start({"--data-dir", "relative/folder"});
  ASSERT_TRUE(waitForWindow("Ravo Notes", 1100, 700, 20s)) << output();
  EXPECT_NE(output().find("refusing to launch: unusable data directory override"), std::string::npos) << output();
  std::optional<std::string> alert;
  ASSERT_TRUE(waitUntil(
      [&] {
        const std::string tree = commandOutput({"xwininfo", "-root", "-tree"});
        return std::count(tree.begin(), tree.end(), '\n') > 0 &&
               tree.find("\"Ravo Notes\"", tree.find("\"Ravo Notes\"") + 1) != std::string::npos;
      },
      10s))
      << "no alert window besides the main window";
  EXPECT_FALSE(std::filesystem::exists("relative")) << "nothing was created";
  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(15s), 0) << output();
}

TEST_F(ApplicationWindowTest, HelpAndUsageErrorsOpenNothing) {
  std::unique_ptr<Child> help = start({"--help"});
  EXPECT_EQ(help->waitForExit(10s), 0);
  EXPECT_NE(output().find("--prepare-library-only"), std::string::npos) << output();

  const std::filesystem::path untouched = folder_ / "Untouched";
  std::unique_ptr<Child> wrong = start({"--frob", "--data-dir", untouched.native()});
  EXPECT_EQ(wrong->waitForExit(10s), 64);
  EXPECT_NE(output().find("unknown option '--frob'"), std::string::npos) << output();
  EXPECT_FALSE(std::filesystem::exists(untouched));
}

// A handler for the "ravotest" URL scheme in a private data folder, which
// writes each URL it is given as a line of `log`.
void installCallbackReceiver(const std::filesystem::path& dataHome, const std::filesystem::path& configHome,
                             const std::filesystem::path& log) {
  const std::filesystem::path script = dataHome / "receive-callback.sh";
  writeText(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log.native() + "'\n");
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  writeText(dataHome / "applications" / "ravotest-receiver.desktop",
            "[Desktop Entry]\nType=Application\nName=Callback receiver\nExec=" + script.native() +
                " %u\nMimeType=x-scheme-handler/ravotest;\nNoDisplay=true\n");
  writeText(configHome / "mimeapps.list",
            "[Default Applications]\nx-scheme-handler/ravotest=ravotest-receiver.desktop\n");
}

TEST_F(ApplicationWindowTest, ASecondLaunchHandsItsURLToTheRunningInstanceWhichAnswersTheCallback) {
  const std::filesystem::path dataHome = folder_ / "data", configHome = folder_ / "config";
  const std::filesystem::path callbacks = folder_ / "callbacks.txt";
  installCallbackReceiver(dataHome, configHome, callbacks);
  const std::vector<std::string> environment = {"XDG_DATA_HOME=" + dataHome.native()};
  auto first = start({"--data-dir", library_.native()}, environment);
  ASSERT_TRUE(waitForWindow("Ravo Notes", 1100, 700, 20s)) << output();

  auto lines = [&] {
    std::vector<std::string> out;
    if (!std::filesystem::exists(callbacks)) return out;
    std::istringstream in(readText(callbacks));
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  };
  auto second =
      start({"ravonotes://x-callback-url/create?title=From%20outside&x-success=ravotest%3A%2F%2Fcreated"}, environment);
  EXPECT_EQ(second->waitForExit(15s), 0) << output();
  ASSERT_TRUE(waitUntil([&] { return lines().size() == 1; }, 15s)) << output();
  const std::string prefix = "ravotest://created?identifier=";
  ASSERT_EQ(lines()[0].rfind(prefix, 0), 0u) << lines()[0];
  const std::string id = lines()[0].substr(prefix.size(), lines()[0].find('&') - prefix.size());

  auto third =
      start({"ravonotes://x-callback-url/open-note?id=" + id + "&x-success=ravotest%3A%2F%2Fopened"}, environment);
  EXPECT_EQ(third->waitForExit(15s), 0) << output();
  ASSERT_TRUE(waitUntil([&] { return lines().size() == 2; }, 15s)) << output();
  EXPECT_EQ(lines()[1].rfind("ravotest://opened", 0), 0u) << lines()[1];

  first->signal(SIGTERM);
  EXPECT_EQ(first->waitForExit(15s), 0) << output();
}

TEST_F(ApplicationWindowTest, TheToolReachesTheRunningApplicationOverItsSocketUntilItQuits) {
  auto app = start({"--data-dir", library_.native()});
  ASSERT_TRUE(waitForWindow("Ravo Notes", 1100, 700, 20s)) << output();
  const std::filesystem::path tool =
      applicationProgram().parent_path().parent_path() / "RavoNotesAutomation" / "ravonotes";
  const std::vector<std::string> environment = {"RAVONOTES_DATA_DIR=" + library_.native()};
  auto run = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), tool.native());
    return Child(arguments, environment, output_).waitForExit(15s);
  };
  const std::filesystem::path socket =
      AppSocket::socketPath(AppPaths(library_), AppSocket::socketsFolder(processEnvironment(), AppPaths::userHome()));
  EXPECT_TRUE(waitUntil([&] { return std::filesystem::is_socket(socket); }, 10s)) << output();

  EXPECT_EQ(run({"create", "Socket note"}), 0) << output();
  EXPECT_EQ(run({"app", "open", "--title", "Socket note"}), 0) << output();
  EXPECT_EQ(run({"app", "open", "--title", "Nothing by this name"}), 1) << output();

  app->signal(SIGTERM);
  EXPECT_EQ(app->waitForExit(15s), 0) << output();
  EXPECT_FALSE(std::filesystem::exists(socket)) << "the socket is removed at quit";
}

TEST_F(ApplicationWindowTest, ACrashLeavesAReportThatTheNextLaunchKeeps) {
  const std::filesystem::path state = folder_ / "state";
  const std::filesystem::path diagnostics = state / "com.quartzfieldhen.ravonotes" / "Diagnostics";
  const std::vector<std::string> environment = {"XDG_STATE_HOME=" + state.native()};
  {
    auto app = start({"--data-dir", library_.native()}, environment);
    ASSERT_TRUE(waitForWindow("Ravo Notes", 1100, 700, 20s)) << output();
    app->signal(SIGSEGV);
    EXPECT_EQ(app->waitForExit(15s), std::nullopt) << "the crash still ends the process by its signal";
  }
  ASSERT_TRUE(std::filesystem::exists(diagnostics / "crash.pending")) << output();

  auto again = start({"--data-dir", library_.native()}, environment);
  ASSERT_TRUE(waitForWindow("Ravo Notes", 1100, 700, 20s)) << output();
  EXPECT_FALSE(std::filesystem::exists(diagnostics / "crash.pending"));
  std::vector<std::filesystem::path> records;
  for (const auto& entry : std::filesystem::directory_iterator(diagnostics)) records.push_back(entry.path());
  ASSERT_EQ(records.size(), 1u);
  const std::string record = readText(records[0]);
  EXPECT_NE(record.find("\"kind\": \"crash\""), std::string::npos) << record;
  EXPECT_NE(record.find("\"signal\": \"11\""), std::string::npos) << record;
  again->signal(SIGTERM);
  EXPECT_EQ(again->waitForExit(15s), 0) << output();
}

}  // namespace
}  // namespace ravo::testing
