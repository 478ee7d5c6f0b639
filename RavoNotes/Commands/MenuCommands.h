#pragma once
// The menu bar's commands as data: for each command its action name, menu,
// title and keyboard shortcut, and the rule that decides from the focused
// window's published values whether it is shown, enabled, how it is titled
// and whether it is checked. The window system turns the table into actions
// and menus; nothing here knows about it.
//
// Shortcuts use the toolkit's accelerator syntax ("<Control><Shift>n"): the
// Command key of the original layout is Control, Option is Alt, Delete is
// BackSpace; none takes a key combination the desktop reserves for itself.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "RavoNotes/Commands/NoteCommandState.h"

namespace ravo::app {

enum class MenuCommand {
  // File
  newNote,
  newNoteInNewWindow,
  newNoteFromTemplate,
  newWindow,
  emptyTrash,
  // Application
  lockApp,
  quit,
  // Edit
  searchNotes,
  typewriterMode,
  // Note
  openInNewWindow,
  togglePin,
  archive,
  moveToTrash,
  restore,
  deletePermanently,
  duplicate,
  mergeNotes,
  newNoteFromSelection,
  toggleReadOnly,
  copyLink,
  copyIdentifier,
  remindMe,
  noteHistory,
  nextUp,
  exportNote,
  shareNote,
  lockNote,
  removeLock,
  changePassword,
  lockNotesNow,
  removeTag,
  // Window
  floatOnTop,
  mainWindow,
  // Help
  whatsNew,
};

enum class MenuName { application, file, edit, note, window, help };

struct MenuCommandSpec {
  MenuCommand command;
  // The action's name without its group; `windowAction` puts it in the
  // window's group ("win.") rather than the application's ("app.").
  std::string_view action;
  bool windowAction;
  MenuName menu;
  std::string_view title;        // the usual title; some commands retitle themselves
  std::string_view accelerator;  // empty: none
  bool toggle;                   // a checked item (a stateful action)
};

// The entries of the Export Note and Share submenus, in menu order: the
// title and the export format's name (the action's parameter).
struct ExportFormatEntry {
  std::string_view title;
  std::string_view format;
};
inline constexpr ExportFormatEntry exportFormatEntries[] = {
    {"Markdown", "markdown"}, {"TextBundle", "textBundle"}, {"HTML", "html"},
    {"PDF", "pdf"},           {"Rich Text", "rtf"},         {"Plain Text", "plainText"},
    {"Word (DOCX)", "docx"},  {"JPG Image", "jpeg"},        {"ePub", "epub"},
};

// Every command, in menu order.
[[nodiscard]] std::span<const MenuCommandSpec> menuCommandTable();
[[nodiscard]] const MenuCommandSpec& menuCommandSpec(MenuCommand command);

// What the commands read: the application's state and the values the key
// window publishes (absent ones as their defaults).
struct CommandContext {
  bool hasApp = false;  // the library is open
  bool appLockEnabled = false;
  bool appLocked = false;
  bool mainWindowFocused = false;
  bool noteWindowFocused = false;
  // The focused main window's state; none: NoteCommandState::empty().
  std::optional<NoteCommandState> state;
  bool noteListFocused = false;
  bool hasEditorSelection = false;
  // The focused window's float state; none in a main window.
  std::optional<bool> isFloating;
  bool typewriterMode = false;
  bool frontmostMainWindowExists = false;
  bool vaultUnlocked = false;
  // This launch has release notes to show again.
  bool hasReleaseNotes = false;
  // The note the note-level commands act on (a single unlocked selected
  // note of the focused main window, else the focused note window's note
  // while it exists).
  std::optional<std::string> currentNoteID;
  bool exportUnavailable = true;
};

struct CommandItemState {
  bool present = true;  // only the lock and remove-tag items come and go
  bool enabled = false;
  std::string title;
  std::optional<bool> checked;  // toggles only
  std::string accelerator;      // empty: none at the moment
};

[[nodiscard]] CommandItemState evaluateCommand(MenuCommand command, const CommandContext& context);

// Whether the desktop keeps this accelerator for itself (anything with
// Super, Meta or Hyper; Control+Alt with T, L, Delete, BackSpace, the arrow
// keys or a function key; Alt with Tab, F1, F2, F4 or F10 ...).
[[nodiscard]] bool isDesktopReservedAccelerator(std::string_view accelerator);
// The accelerator's modifiers in a fixed order and its key in lower case
// ("<Shift><Control>N" -> "<Control><Shift>n"), so equal shortcuts compare
// equal as text.
[[nodiscard]] std::string normalizedAccelerator(std::string_view accelerator);

}  // namespace ravo::app
