#include "RavoNotesAutomation/MCP/MCPToolRequests.h"

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/InputLimits.h"
#include "RavoNotesAutomation/Service/TagNames.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::mcptools {

namespace {

[[noreturn]] void usage(std::string message) {
  throw AutomationError(ErrorCode::usage, std::move(message));
}

std::string requiredString(const MCPArguments& arguments, std::string_view key) {
  std::optional<std::string> value = arguments.string(key);
  if (!value) usage("missing required field: " + arguments.path() + std::string(key));
  return std::move(*value);
}

bool isBlank(std::string_view text) {
  return unicode::trimmed(text).empty();
}

// Each tag must be a valid tag name; the tags are passed on as given.
void checkTagNames(const std::vector<std::string>& tags) {
  for (const auto& tag : tags) (void)validatedTagName(tag);
}

std::optional<std::string> titleForIfNotExists(const std::optional<std::string>& title) {
  if (!title) return std::nullopt;
  std::string flat;
  for (std::size_t i = 0; i < title->size(); ++i) {
    const char c = (*title)[i];
    if (c == '\r' && i + 1 < title->size() && (*title)[i + 1] == '\n') {
      flat.push_back(' ');
      ++i;
    } else if (c == '\r' || c == '\n') {
      flat.push_back(' ');
    } else {
      flat.push_back(c);
    }
  }
  const auto first = flat.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const auto last = flat.find_last_not_of(" \t");
  return flat.substr(first, last - first + 1);
}

AppendPosition parseAppendPosition(const std::optional<std::string>& text) {
  if (!text || *text == "end") return AppendPosition::end;
  if (*text == "beginning") return AppendPosition::beginning;
  usage("Invalid position: " + *text + " (use beginning or end)");
}

}  // namespace

NoteSelector requiredNote(const MCPArguments& arguments) {
  const auto id = arguments.string("id");
  const auto title = arguments.string("title");
  return NoteSelector::fromArguments(id, title);
}

std::optional<NoteSelector> optionalNote(const MCPArguments& arguments) {
  const auto id = arguments.string("id");
  const auto title = arguments.string("title");
  if (!id && !title) return std::nullopt;
  return NoteSelector::fromArguments(id, title);
}

ListNotesRequest parseListNotes(const MCPArguments& arguments) {
  ListNotesRequest request;
  request.limit = arguments.nonNegativeInt("limit", "Limit");
  request.offset = arguments.nonNegativeInt("offset", "Offset").value_or(0);
  request.location = parseLocationFilter(arguments.string("location"));
  request.sort = SortSpec::parse(arguments.string("sort"));
  request.includeContent = arguments.boolean("includeContent").value_or(false);
  request.tag = arguments.string("tag");
  return request;
}

SearchNotesRequest parseSearchNotes(const MCPArguments& arguments) {
  SearchNotesRequest request;
  request.query = requiredString(arguments, "query");
  request.limit = arguments.nonNegativeInt("limit", "Limit");
  request.offset = arguments.nonNegativeInt("offset", "Offset").value_or(0);
  request.location = parseLocationFilter(arguments.string("location"));
  request.sort = SortSpec::parse(arguments.string("sort"));
  request.includeContent = arguments.boolean("includeContent").value_or(false);
  if (request.query.empty()) usage("Query is required");
  InputLimits::checkQuery(request.query);
  return request;
}

GetNoteRequest parseGetNote(const MCPArguments& arguments) {
  GetNoteRequest request;
  request.note = requiredNote(arguments);
  request.includeContent = arguments.boolean("includeContent").value_or(false);
  return request;
}

ReadNoteContentRequest parseReadNoteContent(const MCPArguments& arguments) {
  ReadNoteContentRequest request;
  request.note = requiredNote(arguments);
  request.address = arguments.string("address");
  // Checked before offset and limit are read, so their types do not matter then.
  if (request.address && (arguments.has("offset") || arguments.has("limit"))) {
    usage("Provide address or offset/limit, not both");
  }
  request.offset = arguments.nonNegativeInt("offset", "Offset");
  request.limit = arguments.nonNegativeInt("limit", "Limit");
  return request;
}

ReadNoteOutlineRequest parseReadNoteOutline(const MCPArguments& arguments) {
  ReadNoteOutlineRequest request;
  request.note = requiredNote(arguments);
  request.address = arguments.string("address");
  return request;
}

SearchInNoteRequest parseSearchInNote(const MCPArguments& arguments) {
  SearchInNoteRequest request;
  request.note = requiredNote(arguments);
  request.string = requiredString(arguments, "string");
  request.limit = arguments.nonNegativeInt("limit", "Limit");
  request.context = arguments.nonNegativeInt("context", "Context").value_or(120);
  request.address = arguments.string("address");
  return request;
}

CreateNoteRequest parseCreateNote(const MCPArguments& arguments) {
  CreateNoteRequest request;
  request.title = arguments.string("title");
  request.content = arguments.string("content").value_or("");
  request.ifNotExists = arguments.boolean("ifNotExists").value_or(false);
  request.tags = arguments.strings("tags").value_or(std::vector<std::string>{});
  if (request.ifNotExists && !titleForIfNotExists(request.title)) usage("--if-not-exists requires a title");
  checkTagNames(request.tags);
  return request;
}

CreateFromTemplateRequest parseCreateFromTemplate(const MCPArguments& arguments) {
  CreateFromTemplateRequest request;
  request.templateName = requiredString(arguments, "template");
  request.title = arguments.string("title");
  request.tags = arguments.strings("tags").value_or(std::vector<std::string>{});
  checkTagNames(request.tags);
  return request;
}

CaptureThoughtRequest parseCaptureThought(const MCPArguments& arguments) {
  CaptureThoughtRequest request;
  request.text = requiredString(arguments, "text");
  if (isBlank(request.text)) usage("text must not be empty");
  return request;
}

AppendRequest parseAppend(const MCPArguments& arguments) {
  AppendRequest request;
  request.note = requiredNote(arguments);
  request.position = parseAppendPosition(arguments.string("position"));
  request.content = requiredString(arguments, "content");
  request.address = arguments.string("address");
  return request;
}

OverwriteRequest parseOverwrite(const MCPArguments& arguments) {
  OverwriteRequest request;
  request.note = requiredNote(arguments);
  request.content = requiredString(arguments, "content");
  request.baseHash = requiredString(arguments, "baseHash");
  request.address = arguments.string("address");
  request.expectedRemovedAttachments =
      arguments.strings("expectedRemovedAttachments").value_or(std::vector<std::string>{});
  return request;
}

namespace {

std::vector<ToolEdit> parseEdits(const MCPArguments& arguments) {
  const auto elements = arguments.objects("edits");
  if (!elements || elements->empty()) usage("At least one edit is required");
  std::vector<ToolEdit> edits;
  for (std::size_t index = 0; index < elements->size(); ++index) {
    const MCPArguments& element = (*elements)[index];
    ToolEdit edit;
    edit.index = index;
    element.requireFields({"find"});
    edit.find = *element.string("find");

    int actions = 0;
    if (auto text = element.string("replace")) {
      ++actions;
      edit.action = ToolEdit::Action::replace;
      edit.text = std::move(*text);
    }
    if (auto text = element.string("insertAfter")) {
      ++actions;
      edit.action = ToolEdit::Action::insertAfter;
      edit.text = std::move(*text);
    }
    if (auto text = element.string("insertBefore")) {
      ++actions;
      edit.action = ToolEdit::Action::insertBefore;
      edit.text = std::move(*text);
    }
    if (element.boolean("delete").value_or(false)) {
      ++actions;
      edit.action = ToolEdit::Action::remove;
      edit.text.clear();
    }
    if (actions != 1) {
      usage("edits[" + std::to_string(index) + "] needs exactly one of replace, insertAfter, insertBefore or delete");
    }
    edit.all = element.boolean("all").value_or(false);
    edit.ignoreCase = element.boolean("ignoreCase").value_or(false);
    edit.word = element.boolean("word").value_or(false);
    edits.push_back(std::move(edit));
  }
  return edits;
}

}  // namespace

EditNoteRequest parseEditNote(const MCPArguments& arguments) {
  EditNoteRequest request;
  request.note = requiredNote(arguments);
  request.edits = parseEdits(arguments);
  request.address = arguments.string("address");
  request.expectedRemovedAttachments =
      arguments.strings("expectedRemovedAttachments").value_or(std::vector<std::string>{});
  return request;
}

PinsRequest parsePins(const MCPArguments& arguments) {
  PinsRequest request;
  request.note = requiredNote(arguments);
  request.targets = arguments.strings("targets").value_or(std::vector<std::string>{});
  if (request.targets.empty()) usage("At least one pin target is required");
  return request;
}

TagsRequest parseTags(const MCPArguments& arguments) {
  TagsRequest request;
  request.note = requiredNote(arguments);
  request.tags = arguments.strings("tags").value_or(std::vector<std::string>{});
  if (request.tags.empty()) usage("At least one tag is required");
  checkTagNames(request.tags);
  return request;
}

RenameTagRequest parseRenameTag(const MCPArguments& arguments) {
  RenameTagRequest request;
  request.oldName = requiredString(arguments, "old");
  request.newName = requiredString(arguments, "new");
  request.force = arguments.boolean("force").value_or(false);
  (void)validateTagRename(request.oldName, request.newName);
  return request;
}

DeleteTagRequest parseDeleteTag(const MCPArguments& arguments) {
  DeleteTagRequest request;
  request.tag = requiredString(arguments, "tag");
  checkTagNames({request.tag});
  return request;
}

AddAttachmentRequest parseAddAttachment(const MCPArguments& arguments) {
  AddAttachmentRequest request;
  request.note = requiredNote(arguments);
  const auto url = arguments.string("url");
  if (!url || isBlank(*url)) usage("missing required field: url");
  request.url = unicode::trimmed(*url);
  if (auto filename = arguments.string("filename"); filename && !isBlank(*filename)) {
    request.filename = std::move(*filename);
  }
  return request;
}

DeleteAttachmentRequest parseDeleteAttachment(const MCPArguments& arguments) {
  DeleteAttachmentRequest request;
  request.note = requiredNote(arguments);
  const auto filename = arguments.string("filename");
  if (!filename || isBlank(*filename)) usage("missing required field: filename");
  request.filename = *filename;
  return request;
}

AppOpenRequestArgs parseAppOpenNote(const MCPArguments& arguments) {
  AppOpenRequestArgs request;
  request.note = requiredNote(arguments);
  request.header = arguments.string("header");
  request.edit = arguments.boolean("edit").value_or(false);
  request.newWindow = arguments.boolean("newWindow").value_or(false);
  request.floating = arguments.boolean("float").value_or(false);
  request.selectionText = arguments.string("selectionText");
  request.selectionOffset = arguments.nonNegativeInt("selectionOffset", "Selection offset");
  request.selectionLength = arguments.nonNegativeInt("selectionLength", "Selection length");
  if (request.selectionText) {
    if (request.selectionOffset) usage("Provide selection text or selection offset, not both");
    if (request.selectionText->empty()) usage("Selection text must not be empty");
  }
  // A length counts only together with an offset; an offset alone is a caret.
  if (!request.selectionOffset) request.selectionLength.reset();
  return request;
}

AppGetSelectionRequest parseAppGetSelection(const MCPArguments& arguments) {
  return AppGetSelectionRequest{arguments.boolean("includeContent").value_or(false)};
}

}  // namespace ravo::mcptools
