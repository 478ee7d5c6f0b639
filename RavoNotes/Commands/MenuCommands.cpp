#include "RavoNotes/Commands/MenuCommands.h"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>
#include <vector>

namespace ravo::app {
namespace {

using C = MenuCommand;
using M = MenuName;

// Menu order. Shortcuts: Command -> Control, Option -> Alt, Delete -> BackSpace;
// the original Control-Command-T (Typewriter Mode) would be Control+Alt+T,
// which opens a terminal on most desktops, so it is Control+Shift+T here.
constexpr std::array<MenuCommandSpec, 34> table = {{
    {C::lockApp, "lock-now", false, M::application, "Lock Ravo Notes Now", "", false},
    {C::quit, "quit", false, M::application, "Quit", "<Control>q", false},
    {C::newNote, "new-note", false, M::file, "New Note", "<Control>n", false},
    {C::newNoteInNewWindow, "new-note-in-new-window", false, M::file, "New Note in New Window", "<Control><Alt>n",
     false},
    {C::newNoteFromTemplate, "new-note-from-template", false, M::file, "New Note from Template…", "<Control><Shift>n",
     false},
    {C::newWindow, "new-window", false, M::file, "New Window", "", false},
    {C::emptyTrash, "empty-trash", true, M::file, "Empty Trash…", "<Control><Shift>BackSpace", false},
    {C::searchNotes, "search-notes", true, M::edit, "Search Notes", "<Control><Shift>f", false},
    {C::typewriterMode, "typewriter-mode", false, M::edit, "Typewriter Mode", "<Control><Shift>t", true},
    {C::openInNewWindow, "open-in-new-window", true, M::note, "Open In New Window", "", false},
    {C::togglePin, "toggle-pin", true, M::note, "Pin", "<Control><Shift>p", false},
    {C::archive, "archive", true, M::note, "Archive", "", false},
    {C::moveToTrash, "move-to-trash", true, M::note, "Move to Trash", "<Control>BackSpace", false},
    {C::restore, "restore", true, M::note, "Restore", "<Control><Shift>r", false},
    {C::deletePermanently, "delete-permanently", true, M::note, "Delete Permanently…", "", false},
    {C::duplicate, "duplicate", true, M::note, "Duplicate", "", false},
    {C::mergeNotes, "merge-notes", true, M::note, "Merge Notes", "", false},
    {C::newNoteFromSelection, "new-note-from-selection", true, M::note, "New Note from Selection",
     "<Control><Alt><Shift>n", false},
    {C::toggleReadOnly, "toggle-read-only", true, M::note, "Make Read-Only", "", false},
    {C::copyLink, "copy-link", true, M::note, "Copy Link", "<Control><Alt><Shift>l", false},
    {C::copyIdentifier, "copy-identifier", true, M::note, "Copy Identifier", "<Control><Alt><Shift>i", false},
    {C::remindMe, "remind-me", true, M::note, "Remind Me…", "", false},
    {C::noteHistory, "note-history", true, M::note, "Note History…", "", false},
    {C::nextUp, "next-up", true, M::note, "Next Up", "", false},
    {C::exportNote, "export-note", true, M::note, "Export Note", "", false},
    {C::shareNote, "share-note", true, M::note, "Share", "", false},
    {C::lockNote, "lock-note", true, M::note, "Lock Note", "", false},
    {C::removeLock, "remove-lock", true, M::note, "Remove Lock from Note", "", false},
    {C::changePassword, "change-password", true, M::note, "Change Password…", "", false},
    {C::lockNotesNow, "lock-notes-now", false, M::note, "Lock Now", "", false},
    {C::removeTag, "remove-tag", true, M::note, "Remove Tag", "", false},
    {C::floatOnTop, "float-on-top", true, M::window, "Float on Top", "", true},
    {C::mainWindow, "main-window", false, M::window, "Main Window", "<Control>backslash", false},
    {C::whatsNew, "whats-new", false, M::help, "What\u2019s New", "", false},
}};

bool isScope(const NoteCommandState& state, SidebarScope::Kind kind) {
  return state.scope.kind() == kind;
}

// Reminders and history: a note window's note, or one selected note of a
// main window outside the trash.
bool noteLevelEnabled(const CommandContext& context, const NoteCommandState& state) {
  if (!context.hasApp || context.appLocked) return false;
  if (context.noteWindowFocused) return true;
  if (context.mainWindowFocused && state.selectedCount == 1) return !isScope(state, SidebarScope::Kind::trash);
  return false;
}

bool enabledFor(MenuCommand command, const CommandContext& context, const NoteCommandState& state) {
  using K = SidebarScope::Kind;
  const bool unlockedApp = context.hasApp && !context.appLocked;
  const bool inTrash = isScope(state, K::trash);
  switch (command) {
    case C::newNote:
      return context.hasApp ? !context.appLocked : context.mainWindowFocused;
    case C::newNoteInNewWindow:
    case C::newNoteFromTemplate:
      return unlockedApp;
    case C::newWindow:
    case C::typewriterMode:
    case C::mainWindow:
      return context.hasApp;
    case C::emptyTrash:
      return state.trashCount >= 1;
    case C::lockApp:
      return !context.appLocked;
    case C::quit:
    case C::removeTag:
      return true;
    case C::searchNotes:
      return context.mainWindowFocused;
    case C::openInNewWindow:
    case C::togglePin:
    case C::copyLink:
    case C::copyIdentifier:
      return state.hasSelection;
    case C::archive:
      return state.hasSelection && !inTrash && !isScope(state, K::archive);
    case C::moveToTrash:
      return state.hasSelection && !inTrash;
    case C::restore:
      return state.hasSelection && (inTrash || isScope(state, K::archive));
    case C::deletePermanently:
      return state.hasSelection && inTrash;
    case C::duplicate:
      return state.hasSelection && !inTrash && state.lockedCount == 0;
    case C::mergeNotes:
      return state.selectedCount >= 2 && state.lockedCount == 0 && !inTrash;
    case C::newNoteFromSelection:
      return unlockedApp && context.hasEditorSelection;
    case C::toggleReadOnly:
      return state.hasSelection && !inTrash;
    case C::remindMe:
    case C::noteHistory:
      return noteLevelEnabled(context, state);
    case C::nextUp:
      return unlockedApp && (context.mainWindowFocused || context.frontmostMainWindowExists);
    case C::exportNote:
      return context.currentNoteID.has_value() && !context.exportUnavailable;
    case C::shareNote:
      return context.currentNoteID.has_value();
    case C::lockNote:
      return state.lockedCount < state.selectedCount && !inTrash;
    case C::removeLock:
      return state.selectedCount == 1 && state.lockedCount == 1 && !inTrash;
    case C::changePassword:
      return context.mainWindowFocused && state.privacy.hasPassword;
    case C::lockNotesNow:
      return context.hasApp && context.vaultUnlocked;
    case C::floatOnTop:
      return context.noteWindowFocused && context.isFloating.has_value();
    case C::whatsNew:
      return unlockedApp && context.hasReleaseNotes;
  }
  return false;
}

std::string lowerASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::span<const MenuCommandSpec> menuCommandTable() {
  return table;
}

const MenuCommandSpec& menuCommandSpec(MenuCommand command) {
  for (const MenuCommandSpec& spec : table) {
    if (spec.command == command) return spec;
  }
  throw std::logic_error("a menu command without a table row");
}

CommandItemState evaluateCommand(MenuCommand command, const CommandContext& context) {
  const MenuCommandSpec& spec = menuCommandSpec(command);
  const NoteCommandState& state = context.state ? *context.state : NoteCommandState::empty();
  CommandItemState item;
  item.title = std::string(spec.title);
  item.accelerator = std::string(spec.accelerator);
  item.enabled = enabledFor(command, context, state);
  switch (command) {
    case C::lockApp:
      item.present = context.hasApp && context.appLockEnabled;
      break;
    case C::togglePin:
      if (state.allPinned) item.title = "Unpin";
      break;
    case C::toggleReadOnly:
      if (state.allReadOnly) item.title = "Allow Editing";
      break;
    case C::moveToTrash:
      // Control+BackSpace deletes a word while typing: the shortcut belongs
      // to the command only while the note list has the keyboard.
      if (!context.noteListFocused) item.accelerator.clear();
      break;
    case C::removeTag:
      item.present = state.hasSelection && isScope(state, SidebarScope::Kind::tag);
      item.title = "Remove Tag \u201C" + state.scope.tagPath() + "\u201D";
      break;
    case C::typewriterMode:
      item.checked = context.hasApp && context.typewriterMode;
      break;
    case C::floatOnTop:
      item.checked = context.isFloating.value_or(false);
      break;
    default:
      break;
  }
  return item;
}

std::string normalizedAccelerator(std::string_view accelerator) {
  static constexpr std::array<std::string_view, 7> order = {"<control>", "<alt>",   "<shift>",  "<super>",
                                                            "<meta>",    "<hyper>", "<primary>"};
  std::set<std::string> modifiers;
  std::string_view rest = accelerator;
  while (!rest.empty() && rest.front() == '<') {
    const std::size_t end = rest.find('>');
    if (end == std::string_view::npos) break;
    std::string modifier = lowerASCII(rest.substr(0, end + 1));
    if (modifier == "<ctrl>" || modifier == "<primary>") modifier = "<control>";
    if (modifier == "<mod1>") modifier = "<alt>";
    modifiers.insert(modifier);
    rest.remove_prefix(end + 1);
  }
  std::string out;
  for (std::string_view modifier : order) {
    if (modifiers.count(std::string(modifier)) > 0) out += modifier;
  }
  return out + lowerASCII(rest);
}

bool isDesktopReservedAccelerator(std::string_view accelerator) {
  const std::string text = normalizedAccelerator(accelerator);
  const std::size_t keyStart = text.rfind('>') == std::string::npos ? 0 : text.rfind('>') + 1;
  const std::string modifiers = text.substr(0, keyStart);
  const std::string key = text.substr(keyStart);
  if (modifiers.find("<super>") != std::string::npos || modifiers.find("<meta>") != std::string::npos ||
      modifiers.find("<hyper>") != std::string::npos) {
    return true;
  }
  const bool functionKey = key.size() >= 2 && key[0] == 'f' && std::all_of(key.begin() + 1, key.end(), ::isdigit);
  static const std::set<std::string> arrows = {"left", "right", "up", "down", "page_up", "page_down"};
  if (modifiers == "<control><alt>" || modifiers == "<control><alt><shift>") {
    if (key == "t" && modifiers == "<control><alt>") return true;
    if (key == "l" && modifiers == "<control><alt>") return true;
    if (key == "delete" || key == "backspace" || arrows.count(key) > 0 || functionKey) return true;
  }
  if (modifiers == "<alt>" || modifiers == "<alt><shift>") {
    static const std::set<std::string> windowKeys = {"tab", "f1", "f2", "f4", "f7", "f8", "f10", "space", "grave"};
    if (windowKeys.count(key) > 0) return true;
  }
  if (modifiers == "<control><alt>" && key == "tab") return true;
  return key == "print";
}

}  // namespace ravo::app
