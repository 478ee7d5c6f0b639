#include <gtest/gtest.h>

#include <map>

#include "RavoNotes/Commands/MenuCommands.h"

namespace ravo::app {
namespace {

using C = MenuCommand;

NoteListItem listed(std::string id, bool locked = false, bool pinned = false) {
  NoteListItem out;
  out.id = std::move(id);
  out.isLocked = locked;
  out.isPinned = pinned;
  return out;
}

NoteCommandState selection(SidebarScope scope, std::set<std::string> ids, std::int64_t trash = 0) {
  SidebarCounts counts;
  counts.trash = trash;
  return NoteCommandState::make(scope, {listed("a"), listed("b"), listed("locked", true), listed("pin", false, true)},
                                ids, counts, {.hasPassword = true, .isUnlocked = true}, std::nullopt);
}

std::map<std::string, CommandContext> contexts() {
  std::map<std::string, CommandContext> out;
  out["no library, main window"] = {.hasApp = false, .mainWindowFocused = true};
  out["no library, nothing focused"] = {};
  CommandContext main{.hasApp = true, .mainWindowFocused = true, .frontmostMainWindowExists = true};
  out["main, nothing selected"] = main;
  main.state = selection(SidebarScope::notes(), {"a"}, 3);
  main.currentNoteID = "a";
  main.exportUnavailable = false;
  out["main, one selected"] = main;
  out["main, one selected, list focused"] = main;
  out["main, one selected, list focused"].noteListFocused = true;
  main.state = selection(SidebarScope::notes(), {"a", "locked"});
  main.currentNoteID.reset();
  out["main, two selected, one locked"] = main;
  main.state = selection(SidebarScope::notes(), {"locked"});
  out["main, one locked"] = main;
  main.state = selection(SidebarScope::trash(), {"a", "b"}, 2);
  out["main, trash"] = main;
  main.state = selection(SidebarScope::archive(), {"a"});
  out["main, archive"] = main;
  main.state = selection(SidebarScope::tag("work/deep"), {"pin"});
  out["main, tag"] = main;
  CommandContext locked{.hasApp = true, .appLockEnabled = true, .appLocked = true, .mainWindowFocused = true};
  locked.state = selection(SidebarScope::notes(), {"a"});
  out["locked"] = locked;
  out["release notes"] = {.hasApp = true, .hasReleaseNotes = true};
  out["release notes, locked"] = {.hasApp = true, .appLockEnabled = true, .appLocked = true, .hasReleaseNotes = true};
  out["note window"] = {
      .hasApp = true, .noteWindowFocused = true, .isFloating = true, .currentNoteID = "n", .exportUnavailable = false};
  return out;
}

TEST(MenuCommandsTest, EnabledStateFollowsFocusSelectionAndLock) {
  struct Row {
    C command;
    const char* context;
    bool enabled;
  };
  const Row rows[] = {
      {C::newNote, "no library, main window", true},
      {C::newNote, "no library, nothing focused", false},
      {C::newNote, "locked", false},
      {C::newNoteInNewWindow, "no library, main window", false},
      {C::newNoteFromTemplate, "main, nothing selected", true},
      {C::newWindow, "no library, main window", false},
      {C::typewriterMode, "no library, main window", false},
      {C::mainWindow, "note window", true},
      {C::emptyTrash, "main, nothing selected", false},
      {C::emptyTrash, "main, one selected", true},
      {C::searchNotes, "note window", false},
      {C::searchNotes, "main, nothing selected", true},
      {C::openInNewWindow, "main, nothing selected", false},
      {C::archive, "main, archive", false},
      {C::restore, "main, archive", true},
      {C::restore, "main, one selected", false},
      {C::archive, "main, trash", false},
      {C::moveToTrash, "main, trash", false},
      {C::duplicate, "main, trash", false},
      {C::mergeNotes, "main, trash", false},
      {C::toggleReadOnly, "main, trash", false},
      {C::lockNote, "main, trash", false},
      {C::restore, "main, trash", true},
      {C::deletePermanently, "main, trash", true},
      {C::deletePermanently, "main, archive", false},
      {C::mergeNotes, "main, one selected", false},
      {C::duplicate, "main, two selected, one locked", false},
      {C::mergeNotes, "main, two selected, one locked", false},
      {C::lockNote, "main, two selected, one locked", true},
      {C::remindMe, "main, two selected, one locked", false},
      {C::noteHistory, "main, two selected, one locked", false},
      {C::exportNote, "main, two selected, one locked", false},
      {C::shareNote, "main, two selected, one locked", false},
      {C::removeLock, "main, one locked", true},
      {C::lockNote, "main, one locked", false},
      {C::exportNote, "main, one locked", false},
      {C::remindMe, "main, one selected", true},
      {C::exportNote, "main, one selected", true},
      {C::remindMe, "note window", true},
      {C::noteHistory, "note window", true},
      {C::shareNote, "note window", true},
      {C::togglePin, "no library, main window", false},
      {C::changePassword, "main, one selected", true},
      {C::changePassword, "note window", false},
      {C::nextUp, "locked", false},
      {C::nextUp, "main, nothing selected", true},
      {C::newNoteFromSelection, "main, one selected", false},
      {C::lockApp, "locked", false},
      {C::lockNotesNow, "no library, main window", false},
      {C::floatOnTop, "main, one selected", false},
      {C::floatOnTop, "note window", true},
      {C::whatsNew, "main, nothing selected", false},
      {C::whatsNew, "release notes", true},
      {C::whatsNew, "release notes, locked", false},
  };
  const auto all = contexts();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(menuCommandSpec(row.command).action) + " in " + row.context);
    EXPECT_EQ(evaluateCommand(row.command, all.at(row.context)).enabled, row.enabled);
  }
}

TEST(MenuCommandsTest, TitlesPresenceChecksAndShortcutsFollowTheState) {
  const auto all = contexts();
  EXPECT_EQ(evaluateCommand(C::togglePin, all.at("main, one selected")).title, "Pin");
  EXPECT_EQ(evaluateCommand(C::togglePin, all.at("main, tag")).title, "Unpin");
  EXPECT_EQ(evaluateCommand(C::toggleReadOnly, all.at("main, one selected")).title, "Make Read-Only");

  // The remove-tag item exists only for a selection in a tag section.
  const CommandItemState removeTag = evaluateCommand(C::removeTag, all.at("main, tag"));
  EXPECT_TRUE(removeTag.present);
  EXPECT_EQ(removeTag.title, "Remove Tag \u201Cwork/deep\u201D");
  EXPECT_FALSE(evaluateCommand(C::removeTag, all.at("main, one selected")).present);
  EXPECT_FALSE(evaluateCommand(C::removeTag, all.at("main, nothing selected")).present);

  // The lock item shows only with the application lock switched on.
  EXPECT_FALSE(evaluateCommand(C::lockApp, all.at("main, one selected")).present);
  EXPECT_TRUE(evaluateCommand(C::lockApp, all.at("locked")).present);

  EXPECT_EQ(evaluateCommand(C::moveToTrash, all.at("main, one selected, list focused")).accelerator,
            "<Control>BackSpace");
  EXPECT_EQ(evaluateCommand(C::moveToTrash, all.at("main, one selected")).accelerator, "");

  EXPECT_EQ(evaluateCommand(C::floatOnTop, all.at("note window")).checked, true);
  EXPECT_EQ(evaluateCommand(C::floatOnTop, all.at("main, one selected")).checked, false);
  CommandContext typewriter = all.at("main, one selected");
  typewriter.typewriterMode = true;
  EXPECT_EQ(evaluateCommand(C::typewriterMode, typewriter).checked, true);
  typewriter.hasApp = false;
  EXPECT_EQ(evaluateCommand(C::typewriterMode, typewriter).checked, false);
}

TEST(MenuCommandsTest, ShortcutsAreUniqueAndLeaveTheDesktopItsOwn) {
  std::map<std::string, std::string> seen;
  std::set<std::string> actions;
  for (const MenuCommandSpec& spec : menuCommandTable()) {
    SCOPED_TRACE(std::string(spec.action));
    EXPECT_TRUE(actions.insert(std::string(spec.action)).second) << "two commands share an action name";
    if (spec.accelerator.empty()) continue;
    EXPECT_FALSE(isDesktopReservedAccelerator(spec.accelerator));
    const auto [where, fresh] = seen.emplace(normalizedAccelerator(spec.accelerator), std::string(spec.action));
    EXPECT_TRUE(fresh) << "shares its shortcut with " << where->second;
  }
}

TEST(MenuCommandsTest, KnowsWhatTheDesktopReserves) {
  const std::pair<const char*, bool> cases[] = {
      {"<Super>n", true},
      {"<Control><Alt>t", true},
      {"<Alt><Control>T", true},
      {"<Control><Alt>l", true},
      {"<Control><Alt>Delete", true},
      {"<Control><Alt>Left", true},
      {"<Control><Alt>F2", true},
      {"<Alt>Tab", true},
      {"<Alt>F4", true},
      {"<Control><Shift>t", false},
      {"<Control>n", false},
      {"<Control><Alt><Shift>l", false},
      {"<Primary>backslash", false},
  };
  for (const auto& [accelerator, reserved] : cases) {
    SCOPED_TRACE(accelerator);
    EXPECT_EQ(isDesktopReservedAccelerator(accelerator), reserved);
  }
  EXPECT_EQ(normalizedAccelerator("<Shift><Primary>N"), "<control><shift>n");
}

}  // namespace
}  // namespace ravo::app
