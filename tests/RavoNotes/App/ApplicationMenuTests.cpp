// The menu bar's commands as the desktop sees them: the application's and
// its windows' actions, exported on the session bus, activated as a menu
// or a shortcut would.
#include <gtest/gtest.h>
#include <signal.h>

#include "DesktopSession.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/Clock.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* busName = "com.quartzfieldhen.ravonotes";
constexpr const char* applicationPath = "/com/quartzfieldhen/ravonotes";

// Each action's enabled flag and state, as "DescribeAll" prints them:
// {'quit': (true, signature '', @av []), 'typewriter-mode': (true, '', [<true>]), ...}
// as "true, '', @av []" and "true, '', [<true>]".
std::map<std::string, std::string> describeAll(const std::string& path) {
  const std::string text = commandOutput({"gdbus", "call", "--session", "--dest", busName, "--object-path", path,
                                          "--method", "org.gtk.Actions.DescribeAll"});
  std::map<std::string, std::string> actions;
  std::size_t at = 0;
  while ((at = text.find("'", at)) != std::string::npos) {
    const std::size_t end = text.find("'", at + 1);
    if (end == std::string::npos || text.compare(end + 1, 3, ": (") != 0) {
      at = end == std::string::npos ? end : end + 1;
      continue;
    }
    const std::size_t close = text.find(')', end);
    std::string value = text.substr(end + 4, close - end - 4);
    // gdbus names the type only at its first appearance.
    if (const std::size_t signature = value.find("signature "); signature != std::string::npos) {
      value.erase(signature, 10);
    }
    actions[text.substr(at + 1, end - at - 1)] = value;
    at = close;
  }
  return actions;
}

bool activate(const std::string& path, const std::string& action) {
  return !commandOutput({"gdbus", "call", "--session", "--dest", busName, "--object-path", path, "--method",
                         "org.gtk.Actions.Activate", action, "[]", "{}"})
              .empty();
}

std::size_t mainWindowCount() {
  const std::string tree = commandOutput({"xwininfo", "-root", "-tree"});
  std::size_t count = 0;
  for (std::size_t at = tree.find("\"Ravo Notes\": ("); at != std::string::npos;
       at = tree.find("\"Ravo Notes\": (", at + 1)) {
    if (tree.find("1100x700", at) < tree.find('\n', at)) ++count;
  }
  return count;
}

TEST(ApplicationMenuTest, CommandsAreActionsThatFollowTheLibraryAndQuitCleanly) {
  TemporaryDirectory folder("app-menu");
  const std::filesystem::path library = folder / "Library";
  std::filesystem::create_directories(library);
  Child app({applicationProgram().native(), "--data-dir", library.native()},
            {"RAVONOTES_LOG_STDERR=1", "XDG_CONFIG_HOME=" + (folder / "config").native()}, folder / "output.txt");
  ASSERT_TRUE(waitForWindow("Ravo Notes", 1100, 700, 20s)) << readText(folder / "output.txt");

  std::map<std::string, std::string> actions = describeAll(applicationPath);
  EXPECT_EQ(actions.count("lock-now"), 0u) << "no lock item while the application lock is off";
  ASSERT_EQ(actions.count("typewriter-mode"), 1u);
  EXPECT_EQ(actions["typewriter-mode"], "true, '', [<false>]");
  EXPECT_EQ(actions["new-note"].rfind("true", 0), 0u);

  // Window commands without a selection are shown but disabled.
  const std::map<std::string, std::string> window = describeAll(std::string(applicationPath) + "/window/1");
  ASSERT_EQ(window.count("toggle-pin"), 1u);
  EXPECT_EQ(window.at("toggle-pin").rfind("false", 0), 0u);
  EXPECT_EQ(window.at("export-note").rfind("false, 's'", 0), 0u);

  // Typewriter Mode is stored in the library and checked in the menu.
  ASSERT_TRUE(activate(applicationPath, "typewriter-mode"));
  EXPECT_TRUE(waitUntil([&] { return describeAll(applicationPath)["typewriter-mode"] == "true, '', [<true>]"; }, 5s));
  EXPECT_TRUE(Settings(AppDatabase(AppPaths(library).database())).typewriterMode());

  // Sorting from the View menu writes the library's sort; a toggle that is on writes nothing.
  EXPECT_EQ(actions["note-sort"], "true, 's', [<'modifiedDescending'>]");
  ASSERT_FALSE(commandOutput({"gdbus", "call", "--session", "--dest", busName, "--object-path", applicationPath,
                              "--method", "org.gtk.Actions.Activate", "note-sort", "[<'titleAscending'>]", "{}"})
                   .empty());
  EXPECT_TRUE(
      waitUntil([&] { return describeAll(applicationPath)["note-sort"] == "true, 's', [<'titleAscending'>]"; }, 5s));
  EXPECT_EQ(Settings(AppDatabase(AppPaths(library).database())).noteSort(), NoteSort::titleAscending);

  ASSERT_TRUE(activate(applicationPath, "new-window"));
  EXPECT_TRUE(waitUntil([] { return mainWindowCount() == 2; }, 5s));

  ASSERT_TRUE(activate(applicationPath, "quit"));
  EXPECT_EQ(app.waitForExit(15s), 0) << readText(folder / "output.txt");
}

std::string busCall(const std::string& method, std::vector<std::string> arguments) {
  std::vector<std::string> command = {"gdbus",
                                      "call",
                                      "--session",
                                      "--dest",
                                      busName,
                                      "--object-path",
                                      std::string(applicationPath) + "/SearchProvider",
                                      "--method",
                                      "org.gnome.Shell.SearchProvider2." + method};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return commandOutput(command);
}

TEST(DesktopSearchTest, TheShellsSearchFindsOnlyNotesThatMayBeSeenFromOutside) {
  TemporaryDirectory folder("desktop-search");
  const AppPaths paths(folder / "Library");
  paths.createDirectories();
  std::string open, locked, trashed;
  {
    AppDatabase database(paths.database());
    NoteStore store(database, std::nullopt, paths);
    open = store.create("Garden plans\nTomatoes by the fence", systemClock().now()).id;
    locked = store.create("Garden secrets\nUnder the oak", systemClock().now()).id;
    trashed = store.create("Garden rubbish\nOld seeds", systemClock().now()).id;
    database.pool()->write([&](Database& db) {
      db.execute("UPDATE note SET isLocked = 1 WHERE id = ?", {locked});
      db.execute("UPDATE note SET location = 'trash' WHERE id = ?", {trashed});
    });
  }
  Child app({applicationProgram().native(), "--data-dir", paths.root().native()},
            {"RAVONOTES_LOG_STDERR=1", "XDG_CONFIG_HOME=" + (folder / "config").native()}, folder / "output.txt");
  ASSERT_TRUE(waitForWindow("Ravo Notes", 1100, 700, 20s)) << readText(folder / "output.txt");

  const std::string results = busCall("GetInitialResultSet", {"['garden']"});
  EXPECT_NE(results.find("ravonotes.spotlight."), std::string::npos) << results;
  EXPECT_NE(results.find(open), std::string::npos) << results;
  EXPECT_EQ(results.find(locked), std::string::npos) << "locked notes are never offered";
  EXPECT_EQ(results.find(trashed), std::string::npos) << "nor notes in the trash";
  const std::size_t start = results.find("'ravonotes.spotlight.");
  ASSERT_NE(start, std::string::npos);
  const std::string identifier = results.substr(start + 1, results.find('\'', start + 1) - start - 1);

  const std::string metas =
      busCall("GetResultMetas", {"['" + identifier + "', 'ravonotes.spotlight.other." + open + "']"});
  EXPECT_NE(metas.find("'name': <'Garden plans'>"), std::string::npos) << metas;
  EXPECT_EQ(metas.find("other"), std::string::npos) << "another library's identifier resolves to nothing";
  EXPECT_EQ(busCall("GetSubsearchResultSet", {"['" + identifier + "']", "['garden', 'fence']"}), results);
  EXPECT_EQ(busCall("GetInitialResultSet", {"['zzzz']"}), "(@as [],)\n");
  EXPECT_EQ(busCall("ActivateResult", {identifier, "['garden']", "0"}), "()\n");

  app.signal(SIGTERM);
  EXPECT_EQ(app.waitForExit(15s), 0) << readText(folder / "output.txt");
}

}  // namespace
}  // namespace ravo::testing
