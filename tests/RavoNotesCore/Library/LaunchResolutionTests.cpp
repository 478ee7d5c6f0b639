#include <functional>

#include "LibraryLocationFixture.h"
#include "RavoNotesCore/Library/DataDirectoryError.h"
#include "RavoNotesCore/Library/LibraryLaunch.h"
#include "RavoNotesCore/Library/SyncRecoveryLibrary.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using Error = AppPaths::DataDirectoryError;
using Kind = AppPaths::DataDirectoryError::Kind;
using testing::LibraryLocationFixture;
using testing::LogCapture;
using testing::writeText;

TEST(DataDirectoryErrorTest, Descriptions) {
  struct Row {
    Kind kind;
    const char* payload;
    const char* text;
  };
  const Row rows[] = {
      {Kind::missingValue, "--data-dir", "--data-dir is set but names no folder."},
      {Kind::notAbsolute, " notes ", "\u201C notes \u201D is not an absolute path (start it with / or ~/)."},
      {Kind::notADirectory, "/x", "\u201C/x\u201D is not an existing folder."},
      {Kind::isTheRealLibrary, "/x", "\u201C/x\u201D is the real library; launch without an override to open it."},
      {Kind::libraryVanished, "/x",
       "The library folder \u201C/x\u201D disappeared while Ravo Notes was starting. Quit every copy of Ravo Notes "
       "and open it again."},
      {Kind::testMayNotUseRealLibrary, "/x",
       "A test run asked for the real library \u201C/x\u201D and was refused. Tests must use a temporary library "
       "folder."},
      {Kind::devBuildMayNotUseProductionLibrary, "/x",
       "This is a development build; it never opens the library of the installed app, so \u201C/x\u201D was "
       "refused. Use a copy and --data-dir."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Error error(row.kind, row.payload);
    EXPECT_EQ(error.description(), row.text);
    EXPECT_STREQ(error.what(), row.text);
  }
  EXPECT_EQ(Error(Kind::notADirectory, "a"), Error(Kind::notADirectory, "a"));
  EXPECT_FALSE(Error(Kind::notADirectory, "a") == Error(Kind::notAbsolute, "a"));
  EXPECT_FALSE(Error(Kind::notADirectory, "a") == Error(Kind::notADirectory, "b"));
}

class LaunchResolutionTest : public LibraryLocationFixture {
 protected:
  // Runs a launch and returns the refusal, or none when it was accepted.
  static std::optional<Error> refusal(const AppPaths::LaunchRequest& request) {
    try {
      (void)AppPaths::resolveLaunch(request);
      return std::nullopt;
    } catch (const Error& error) {
      return error;
    }
  }
};

TEST_F(LaunchResolutionTest, RefusalCases) {
  fs::path existing = temporary() / "Copy";
  makeFolder(existing);
  makeFolder(productionLibrary().attachments());
  makeFolder(legacyFolder() / "Journal");
  writeText(temporary() / "file.txt", "not a folder");
  fs::create_directory_symlink(productionLibrary().root(), temporary() / "LinkToLibrary");
  fs::create_directory_symlink(productionLibrary().attachments(), temporary() / "LinkToAttachments");
  const std::string library = productionLibrary().root().native();
  const std::string missing = (temporary() / "Missing").native();

  struct Row {
    const char* name;
    std::function<void(AppPaths::LaunchRequest&)> setUp;
    Kind kind;
    std::string payload;
  };
  auto arguments = [](std::vector<std::string> tail) {
    return [tail](AppPaths::LaunchRequest& request) {
      request.arguments = {"RavoNotes"};
      request.arguments.insert(request.arguments.end(), tail.begin(), tail.end());
    };
  };
  auto environment = [](AppPaths::Environment values) {
    return [values](AppPaths::LaunchRequest& request) { request.environment = values; };
  };
  auto devBuild = [](std::vector<std::string> tail) {
    return [tail](AppPaths::LaunchRequest& request) {
      request.identity = AppIdentity::dev;
      request.arguments = {"RavoNotes"};
      request.arguments.insert(request.arguments.end(), tail.begin(), tail.end());
    };
  };
  const fs::path testProduction = temporary() / "work" / "Ravo Notes";
  auto testRun = [testProduction](std::vector<std::string> tail) {
    return [tail, testProduction](AppPaths::LaunchRequest& request) {
      request.underTest = [] { return true; };
      request.production = AppPaths(testProduction);
      request.arguments = {"ctest"};
      request.arguments.insert(request.arguments.end(), tail.begin(), tail.end());
    };
  };

  const Row rows[] = {
      {"option as the last argument", arguments({"--data-dir"}), Kind::missingValue, "--data-dir"},
      {"option followed by another option", arguments({"--data-dir", "--verbose", existing.native()}),
       Kind::missingValue, "--data-dir"},
      {"joined form with nothing", arguments({"--data-dir="}), Kind::missingValue, "--data-dir"},
      {"joined form with blanks", arguments({"--data-dir= \t\n"}), Kind::missingValue, "--data-dir"},
      {"a later option without its value", arguments({"--data-dir=/x", "--data-dir"}), Kind::missingValue,
       "--data-dir"},
      {"blank new variable hides the old one",
       environment({{"RAVONOTES_DATA_DIR", "  "}, {"QUENDREL_DATA_DIR", existing.native()}}), Kind::missingValue,
       "RAVONOTES_DATA_DIR"},
      {"empty old variable", environment({{"QUENDREL_DATA_DIR", ""}}), Kind::missingValue, "QUENDREL_DATA_DIR"},
      {"relative path keeps its blanks", arguments({"--data-dir", " notes/lib "}), Kind::notAbsolute, " notes/lib "},
      {"tilde with a user name", arguments({"--data-dir=~someone/lib"}), Kind::notAbsolute, "~someone/lib"},
      {"dot path", environment({{"RAVONOTES_DATA_DIR", "./lib"}}), Kind::notAbsolute, "./lib"},
      {"missing folder", arguments({"--data-dir", missing}), Kind::notADirectory, missing},
      {"regular file", arguments({"--data-dir", (temporary() / "file.txt").native()}), Kind::notADirectory,
       (temporary() / "file.txt").native()},
      {"own library", arguments({"--data-dir", library}), Kind::isTheRealLibrary, library},
      {"own library with a trailing slash", arguments({"--data-dir", library + "/"}), Kind::isTheRealLibrary,
       library + "/"},
      {"own library with dot-dot", arguments({"--data-dir", library + "/Attachments/.."}), Kind::isTheRealLibrary,
       library + "/Attachments/.."},
      {"folder inside the own library", arguments({"--data-dir", library + "/Attachments"}), Kind::isTheRealLibrary,
       library + "/Attachments"},
      {"folder containing the own library", arguments({"--data-dir", support().native()}), Kind::isTheRealLibrary,
       support().native()},
      {"link to the own library", arguments({"--data-dir", (temporary() / "LinkToLibrary").native()}),
       Kind::isTheRealLibrary, (temporary() / "LinkToLibrary").native()},
      {"link into the own library", arguments({"--data-dir", (temporary() / "LinkToAttachments").native()}),
       Kind::isTheRealLibrary, (temporary() / "LinkToAttachments").native()},
      {"legacy sibling", environment({{"QUENDREL_DATA_DIR", legacyFolder().native()}}), Kind::isTheRealLibrary,
       legacyFolder().native()},
      {"inside the legacy sibling", arguments({"--data-dir", (legacyFolder() / "Journal").native()}),
       Kind::isTheRealLibrary, (legacyFolder() / "Journal").native()},
      {"dev build, production folder", devBuild({"--data-dir", library}), Kind::devBuildMayNotUseProductionLibrary,
       library},
      {"dev build, production folder in another case", devBuild({"--data-dir", support().native() + "/ravo notes"}),
       Kind::devBuildMayNotUseProductionLibrary, support().native() + "/ravo notes"},
      {"dev build, missing folder inside the legacy one", devBuild({"--data-dir", legacyFolder().native() + "/x"}),
       Kind::devBuildMayNotUseProductionLibrary, legacyFolder().native() + "/x"},
      {"dev build, folder around the production one", devBuild({"--data-dir", support().native()}),
       Kind::devBuildMayNotUseProductionLibrary, support().native()},
      {"dev build, the root folder", devBuild({"--data-dir", "/"}), Kind::devBuildMayNotUseProductionLibrary, "/"},
      {"dev build whose own folder is the production one",
       [&](AppPaths::LaunchRequest& request) { request.identity = AppIdentity::dev; },
       Kind::devBuildMayNotUseProductionLibrary, library},
      {"test run naming the real dev library", testRun({"--data-dir", (support() / "Ravo Notes Dev").native()}),
       Kind::testMayNotUseRealLibrary, (support() / "Ravo Notes Dev").native()},
      {"test run naming a folder inside the real library",
       testRun({"--data-dir=" + (support() / "Ravo Notes" / "Attachments").native()}), Kind::testMayNotUseRealLibrary,
       (support() / "Ravo Notes" / "Attachments").native()},
      {"test run naming the legacy folder", testRun({"--data-dir", legacyFolder().native()}),
       Kind::testMayNotUseRealLibrary, legacyFolder().native()},
      {"test run inheriting the real library as its default",
       [&](AppPaths::LaunchRequest& request) { request.underTest = [] { return true; }; },
       Kind::testMayNotUseRealLibrary, library},
      {"test run inheriting the real dev library",
       [&](AppPaths::LaunchRequest& request) {
         request.underTest = [] { return true; };
         request.identity = AppIdentity::dev;
         request.production = devLibrary();
       },
       Kind::testMayNotUseRealLibrary, devLibrary().root().native()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppPaths::LaunchRequest launch = request();
    row.setUp(launch);
    std::optional<Error> error = refusal(launch);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, Error(row.kind, row.payload)) << error->description();
    // A refused launch creates nothing.
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_FALSE(fs::exists(support() / "Ravo Notes Dev"));
    // resolve() applies the same rules.
    EXPECT_THROW((void)AppPaths::resolve(launch), Error);
  }
}

TEST_F(LaunchResolutionTest, OnlyTheSafetyRefusalsAreLoggedAsFaults) {
  LogCapture capture;
  AppPaths::LaunchRequest launch = request({"RavoNotes", "--data-dir", "relative"});
  EXPECT_TRUE(refusal(launch).has_value());
  launch = request({"RavoNotes", "--data-dir", (temporary() / "Missing").native()});
  EXPECT_TRUE(refusal(launch).has_value());
  EXPECT_TRUE(capture.lines().empty());

  launch = request({"RavoNotes", "--data-dir", productionLibrary().root().native()});
  launch.identity = AppIdentity::dev;
  EXPECT_TRUE(refusal(launch).has_value());
  EXPECT_TRUE(capture.logged(log::Level::fault, "library", "refusing: a dev build asked for the production library"));

  launch = request({"RavoNotes", "--data-dir", devLibrary().root().native()});
  launch.production = AppPaths(temporary() / "work" / "Ravo Notes");
  launch.underTest = [] { return true; };
  EXPECT_TRUE(refusal(launch).has_value());
  EXPECT_TRUE(
      capture.logged(log::Level::fault, "library", "refusing: a test run named the real library as its override"));

  launch = request();
  launch.underTest = [] { return true; };
  EXPECT_TRUE(refusal(launch).has_value());
  EXPECT_TRUE(capture.logged(log::Level::fault, "library", "refusing: a test run asked for the real library"));
  EXPECT_EQ(capture.messages(log::Level::fault).size(), 3u);
}

TEST_F(LaunchResolutionTest, AcceptedOverrides) {
  fs::path first = temporary() / "First";
  fs::path second = temporary() / "Second";
  makeFolder(first);
  makeFolder(second);
  makeFolder(home() / "notes" / "lib");
  struct Row {
    const char* name;
    std::vector<std::string> arguments;
    AppPaths::Environment environment;
    fs::path expected;
  };
  const Row rows[] = {
      {"last occurrence wins",
       {"RavoNotes", "--data-dir=" + first.native(), "--data-dir", second.native()},
       {},
       second},
      {"program path is never examined", {"--data-dir", "--data-dir", first.native()}, {}, first},
      {"argument wins over both variables",
       {"RavoNotes", "--data-dir", second.native()},
       {{"RAVONOTES_DATA_DIR", first.native()}, {"QUENDREL_DATA_DIR", "  "}},
       second},
      {"new variable wins over the old one",
       {"RavoNotes"},
       {{"RAVONOTES_DATA_DIR", first.native()}, {"QUENDREL_DATA_DIR", second.native()}},
       first},
      {"old variable", {"RavoNotes"}, {{"QUENDREL_DATA_DIR", second.native()}}, second},
      {"blanks around an absolute path", {"RavoNotes", "--data-dir", "  " + first.native() + "\n"}, {}, first},
      {"other arguments are ignored",
       {"RavoNotes", "--prepare-library-only", "-v", "--data-dir=" + first.native()},
       {},
       first},
      {"tilde alone", {"RavoNotes", "--data-dir", "~"}, {}, home()},
      {"tilde path with dot-dot", {"RavoNotes", "--data-dir", "~/notes/x/../lib/"}, {}, home() / "notes" / "lib"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    AppPaths::LaunchRequest launch = request(row.arguments, row.environment);
    LibraryLaunch result = AppPaths::resolveLaunch(launch);
    EXPECT_EQ(result.paths.root(), row.expected);
    EXPECT_EQ(result.syncPolicy, SyncLaunchPolicy::localOnly);
    EXPECT_EQ(result.legacyMove, LegacyLibraryMove::of(LegacyLibraryMove::Kind::notNeeded));
    EXPECT_FALSE(result.createsLibraryFolder);
    EXPECT_EQ(AppPaths::resolve(launch).root(), row.expected);
  }
}

TEST_F(LaunchResolutionTest, OverrideKeepsSymbolicLinksAndNeverMovesTheLegacyFolder) {
  fs::path target = temporary() / "Target";
  makeFolder(target);
  fs::create_directory_symlink(target, temporary() / "Alias");
  makeFolder(legacyFolder());
  AppPaths::LaunchRequest launch = request({"RavoNotes", "--data-dir", (temporary() / "Alias").native() + "/"});
  launch.movesLegacyLibrary = true;
  LibraryLaunch result = AppPaths::resolveLaunch(launch);
  EXPECT_EQ(result.paths.root(), temporary() / "Alias");
  EXPECT_TRUE(fs::is_directory(legacyFolder()));
  EXPECT_FALSE(fs::exists(productionLibrary().root()));
}

TEST_F(LaunchResolutionTest, TestRunUsesItsTemporaryLibrary) {
  AppPaths::LaunchRequest launch = request({"ctest"});
  launch.production = AppPaths(temporary() / "work" / "Ravo Notes");
  launch.underTest = [] { return true; };
  makeFolder(productionLibrary().root());  // the stand-in real library exists; it is not touched
  LibraryLaunch result = AppPaths::resolveLaunch(launch);
  EXPECT_EQ(result.paths.root(), temporary() / "work" / "Ravo Notes");
  EXPECT_EQ(result.syncPolicy, SyncLaunchPolicy::enabled);
  EXPECT_TRUE(result.createsLibraryFolder);
}

TEST_F(LaunchResolutionTest, TestRunWhoseLegacySiblingIsTheRealOneIsRefused) {
  makeFolder(legacyFolder());
  makeFolder(temporary() / "work");
  fs::create_directory_symlink(legacyFolder(), temporary() / "work" / "Quendrel");
  AppPaths::LaunchRequest launch = request();
  launch.production = AppPaths(temporary() / "work" / "Ravo Notes");
  launch.underTest = [] { return true; };
  EXPECT_EQ(refusal(launch), Error(Kind::testMayNotUseRealLibrary, (temporary() / "work" / "Quendrel").native()));
}

TEST_F(LaunchResolutionTest, DevBuildBesideTheProductionLibrary) {
  makeFolder(productionLibrary().root());
  AppPaths::LaunchRequest launch = request();
  launch.identity = AppIdentity::dev;
  launch.production = devLibrary();
  launch.movesLegacyLibrary = true;
  makeFolder(legacyFolder());
  LibraryLaunch result = AppPaths::resolveLaunch(launch);
  EXPECT_EQ(result.paths.root(), devLibrary().root());
  EXPECT_TRUE(result.createsLibraryFolder);
  EXPECT_EQ(result.legacyMove, LegacyLibraryMove::of(LegacyLibraryMove::Kind::notNeeded));
  makeFolder(devLibrary().root());
  EXPECT_FALSE(AppPaths::resolveLaunch(launch).createsLibraryFolder);
  EXPECT_TRUE(fs::is_directory(legacyFolder()));  // a dev build never moves
}

TEST_F(LaunchResolutionTest, WhetherTheLibraryExisted) {
  struct Row {
    const char* name;
    fs::path production;
    std::function<void()> setUp;
    bool creates;
  };
  const Row rows[] = {
      {"first launch", support() / "Ravo Notes", [] {}, true},
      {"library present", support() / "Ravo Notes", [&] { makeFolder(support() / "Ravo Notes"); }, false},
      {"only the legacy folder", support() / "Ravo Notes", [&] { makeFolder(legacyFolder()); }, false},
      {"legacy name is a file", support() / "Ravo Notes", [&] { writeText(legacyFolder(), "x"); }, true},
      {"another name, present", temporary() / "Custom", [&] { makeFolder(temporary() / "Custom"); }, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    fs::remove_all(support() / "Ravo Notes");
    fs::remove_all(legacyFolder());
    row.setUp();
    AppPaths::LaunchRequest launch = request();
    launch.production = AppPaths(row.production);
    LibraryLaunch result = AppPaths::resolveLaunch(launch);
    EXPECT_EQ(result.createsLibraryFolder, row.creates);
    EXPECT_EQ(result.syncPolicy, SyncLaunchPolicy::enabled);
  }
}

TEST_F(LaunchResolutionTest, ToolOpensTheLegacyFolderInPlace) {
  makeFolder(legacyFolder() / "Journal");
  AppPaths::LaunchRequest launch = request();
  launch.movesLegacyLibrary = true;  // resolve() never moves, whatever the request says
  EXPECT_EQ(AppPaths::resolve(launch).root(), legacyFolder());
  EXPECT_TRUE(fs::is_directory(legacyFolder()));
  EXPECT_FALSE(fs::exists(productionLibrary().root()));
}

TEST_F(LaunchResolutionTest, ApplicationMovesTheLegacyFolder) {
  makeFolder(legacyFolder() / "Journal");
  writeText(legacyFolder() / "Quendrel.sqlite", "database");
  AppPaths::LaunchRequest launch = request();
  launch.movesLegacyLibrary = true;
  LibraryLaunch result = AppPaths::resolveLaunch(launch);
  EXPECT_EQ(result.legacyMove, LegacyLibraryMove::of(LegacyLibraryMove::Kind::moved));
  EXPECT_EQ(result.paths.root(), productionLibrary().root());
  EXPECT_FALSE(result.createsLibraryFolder);
  EXPECT_EQ(testing::readText(productionLibrary().database()), "database");
  EXPECT_FALSE(fs::exists(legacyFolder()));
}

TEST_F(LaunchResolutionTest, LibraryThatVanishesDuringTheLaunchIsRefused) {
  makeFolder(legacyFolder());
  AppPaths::LaunchRequest launch = request();
  launch.movesLegacyLibrary = true;
  // Another process removes the folder while this launch is renaming it.
  launch.rename = [](const std::string& from, const std::string&) {
    fs::remove_all(from);
    errno = ENOENT;
    return -1;
  };
  LogCapture capture;
  EXPECT_EQ(refusal(launch), Error(Kind::libraryVanished, productionLibrary().root().native()));
  EXPECT_TRUE(capture.logged(log::Level::fault, "library",
                             "refusing to launch: the library folder vanished during the launch"));
}

TEST_F(LaunchResolutionTest, FollowsASyncRecoverySelection) {
  const std::string id = "3f2a9c4e-1b7d-4e8f-9a6b-5c4d3e2f1a0b";
  fs::path copy = support() / ("Ravo Notes-Recovery-" + id);
  makeFolder(productionLibrary().root());
  makeFolder(copy);
  writeText(copy / ".sync-recovery-library.json", R"({"version":1,"id":")" + id + R"(","origin":"Ravo Notes"})");
  writeText(productionLibrary().root() / ".active-recovery-library.json",
            R"({"version":1,"name":"Ravo Notes-Recovery-)" + id + R"("})");
  LibraryLaunch result = AppPaths::resolveLaunch(request());
  EXPECT_EQ(result.paths.root(), copy);
  EXPECT_EQ(result.syncPolicy, SyncLaunchPolicy::enabled);

  // A broken selection ends the launch with the recovery library's own error.
  writeText(productionLibrary().root() / ".active-recovery-library.json", "");
  EXPECT_THROW((void)AppPaths::resolveLaunch(request()), RecoveryLibraryError);
}

TEST_F(LaunchResolutionTest, MissingRealApplicationSupportIsAProgrammingError) {
  AppPaths::LaunchRequest launch = request();
  launch.realApplicationSupport.clear();
  EXPECT_THROW((void)AppPaths::resolveLaunch(launch), std::invalid_argument);
}

TEST(TestRunDetectionTest, ThisTestProgramCountsAsATestRun) {
  EXPECT_TRUE(AppPaths::processRunsUnderTest());
}

TEST(OverrideURLTest, Forms) {
  const fs::path home = "/home/someone";
  EXPECT_EQ(AppPaths::overrideURL("~", home), home);
  EXPECT_EQ(AppPaths::overrideURL(" ~ ", home), home);
  EXPECT_EQ(AppPaths::overrideURL("~/", home), home);
  EXPECT_EQ(AppPaths::overrideURL("~/a/./b/../c", home), home / "a" / "c");
  EXPECT_EQ(AppPaths::overrideURL("~//etc", home), home / "etc");
  EXPECT_EQ(AppPaths::overrideURL("/x/y/../z/", home), fs::path("/x/z"));
  EXPECT_EQ(AppPaths::overrideURL("/", home), fs::path("/"));
  EXPECT_FALSE(AppPaths::overrideURL(" \t\r\n", home).has_value());
  EXPECT_THROW((void)AppPaths::overrideURL("x/y", home), Error);
  EXPECT_THROW((void)AppPaths::overrideURL("~user", home), Error);
}

}  // namespace
}  // namespace ravo
