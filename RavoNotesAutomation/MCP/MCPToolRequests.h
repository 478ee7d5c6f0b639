#pragma once
// What each MCP tool call asks for, read and checked from its arguments
// before the library is opened.
//
// Each parse function reads the members in the order the tool reads them, so
// that of several bad members the first one read is reported, and applies
// every check that needs no library. Failures are AutomationError values with
// code usage (invalid_url for an unparsable download URL). Pure functions;
// thread-safe.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesAutomation/MCP/MCPArguments.h"
#include "RavoNotesAutomation/Service/NoteFields.h"
#include "RavoNotesAutomation/Service/NoteSelector.h"
#include "RavoNotesAutomation/Service/NoteSorting.h"

namespace ravo::mcptools {

// A note named by `id` or by `title`: exactly one of them (NoteSelector's
// rules). Throws usage "Note ID or title is required" / "Provide note ID or
// title, not both".
[[nodiscard]] NoteSelector requiredNote(const MCPArguments& arguments);
// None (the whole library) or one of them. Throws usage "Provide note ID or
// title, not both".
[[nodiscard]] std::optional<NoteSelector> optionalNote(const MCPArguments& arguments);

struct ListNotesRequest {
  std::optional<std::int64_t> limit;  // none: every match after the offset
  std::int64_t offset = 0;
  LocationFilter location = LocationFilter::notes;
  SortSpec sort;
  bool includeContent = false;
  std::optional<std::string> tag;
};
[[nodiscard]] ListNotesRequest parseListNotes(const MCPArguments& arguments);

struct SearchNotesRequest {
  std::string query;
  std::optional<std::int64_t> limit;
  std::int64_t offset = 0;
  LocationFilter location = LocationFilter::notes;
  SortSpec sort;
  bool includeContent = false;
};
[[nodiscard]] SearchNotesRequest parseSearchNotes(const MCPArguments& arguments);

struct GetNoteRequest {
  NoteSelector note;
  bool includeContent = false;
};
[[nodiscard]] GetNoteRequest parseGetNote(const MCPArguments& arguments);

struct ReadNoteContentRequest {
  NoteSelector note;
  std::optional<std::string> address;
  std::optional<std::int64_t> offset;
  std::optional<std::int64_t> limit;
};
[[nodiscard]] ReadNoteContentRequest parseReadNoteContent(const MCPArguments& arguments);

struct ReadNoteOutlineRequest {
  NoteSelector note;
  std::optional<std::string> address;
};
[[nodiscard]] ReadNoteOutlineRequest parseReadNoteOutline(const MCPArguments& arguments);

struct SearchInNoteRequest {
  NoteSelector note;
  std::string string;
  std::optional<std::int64_t> limit;
  std::int64_t context = 120;
  std::optional<std::string> address;
};
[[nodiscard]] SearchInNoteRequest parseSearchInNote(const MCPArguments& arguments);

struct CreateNoteRequest {
  std::optional<std::string> title;
  std::string content;
  bool ifNotExists = false;
  std::vector<std::string> tags;
};
[[nodiscard]] CreateNoteRequest parseCreateNote(const MCPArguments& arguments);

struct CreateFromTemplateRequest {
  std::string templateName;
  std::optional<std::string> title;
  std::vector<std::string> tags;
};
[[nodiscard]] CreateFromTemplateRequest parseCreateFromTemplate(const MCPArguments& arguments);

struct CaptureThoughtRequest {
  std::string text;
};
[[nodiscard]] CaptureThoughtRequest parseCaptureThought(const MCPArguments& arguments);

enum class AppendPosition { beginning, end };

struct AppendRequest {
  NoteSelector note;
  AppendPosition position = AppendPosition::end;
  std::string content;
  std::optional<std::string> address;
};
[[nodiscard]] AppendRequest parseAppend(const MCPArguments& arguments);

struct OverwriteRequest {
  NoteSelector note;
  std::string content;
  std::string baseHash;
  std::optional<std::string> address;
  std::vector<std::string> expectedRemovedAttachments;
};
[[nodiscard]] OverwriteRequest parseOverwrite(const MCPArguments& arguments);

// One element of edit_note's `edits`.
struct ToolEdit {
  enum class Action { replace, insertAfter, insertBefore, remove };
  std::size_t index = 0;
  std::string find;
  Action action = Action::remove;
  std::string text;  // unused for remove
  bool all = false;
  bool ignoreCase = false;
  bool word = false;
};

struct EditNoteRequest {
  NoteSelector note;
  std::vector<ToolEdit> edits;
  std::optional<std::string> address;
  std::vector<std::string> expectedRemovedAttachments;
};
[[nodiscard]] EditNoteRequest parseEditNote(const MCPArguments& arguments);

struct PinsRequest {
  NoteSelector note;
  std::vector<std::string> targets;
};
[[nodiscard]] PinsRequest parsePins(const MCPArguments& arguments);

struct TagsRequest {
  NoteSelector note;
  std::vector<std::string> tags;
};
[[nodiscard]] TagsRequest parseTags(const MCPArguments& arguments);

struct RenameTagRequest {
  std::string oldName;
  std::string newName;
  bool force = false;
};
[[nodiscard]] RenameTagRequest parseRenameTag(const MCPArguments& arguments);

struct DeleteTagRequest {
  std::string tag;
};
[[nodiscard]] DeleteTagRequest parseDeleteTag(const MCPArguments& arguments);

struct AddAttachmentRequest {
  NoteSelector note;
  std::string url;                      // trimmed
  std::optional<std::string> filename;  // none when absent or blank
};
[[nodiscard]] AddAttachmentRequest parseAddAttachment(const MCPArguments& arguments);

struct DeleteAttachmentRequest {
  NoteSelector note;
  std::string filename;
};
[[nodiscard]] DeleteAttachmentRequest parseDeleteAttachment(const MCPArguments& arguments);

struct AppOpenRequestArgs {
  NoteSelector note;
  std::optional<std::string> header;
  bool edit = false;
  bool newWindow = false;
  bool floating = false;
  std::optional<std::string> selectionText;
  std::optional<std::int64_t> selectionOffset;
  std::optional<std::int64_t> selectionLength;  // only together with an offset
};
[[nodiscard]] AppOpenRequestArgs parseAppOpenNote(const MCPArguments& arguments);

struct AppGetSelectionRequest {
  bool includeContent = false;
};
[[nodiscard]] AppGetSelectionRequest parseAppGetSelection(const MCPArguments& arguments);

}  // namespace ravo::mcptools
