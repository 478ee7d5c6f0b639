#include "RavoNotesAutomation/MCP/MCPTools.h"

#include <functional>
#include <map>

#include "RavoNotesAutomation/MCP/MCPToolBodies.h"
#include "RavoNotesAutomation/MCP/MCPToolCatalog.h"
#include "RavoNotesAutomation/MCP/MCPToolRequests.h"

namespace ravo {

namespace {

[[noreturn]] void notImplemented(const std::string& name) {
  throw AutomationError(ErrorCode::internal, "Not implemented: " + name);
}

using Body = std::function<JSONValue(const MCPTools::Call&)>;

const std::map<std::string, Body, std::less<>>& bodies() {
  using namespace mcptools;
  static const std::map<std::string, Body, std::less<>> table = [] {
    std::map<std::string, Body, std::less<>> table;
    const auto add = [&](const std::string& name, Body body) { table.emplace(name, std::move(body)); };
    add("list_notes", listNotes);
    add("search_notes", searchNotes);
    add("get_note", getNote);
    add("list_tags", listTags);
    add("list_pins", listPins);
    add("read_note_content", readNoteContent);
    add("read_note_outline", readNoteOutline);
    add("search_in_note", searchInNote);
    add("append_to_note", appendToNote);
    add("overwrite_note", overwriteNote);
    add("edit_note", editNote);
    add("create_note", createNote);
    add("create_note_from_template", createNoteFromTemplate);
    add("capture_thought", captureThought);
    add("list_attachments", listAttachments);
    add("delete_attachment", deleteAttachment);
    add("add_attachment_from_url", addAttachmentFromURL);
    add("app_open_note", appOpenNote);
    add("app_get_selection", appGetSelection);
    add("add_pins", addPins);
    add("remove_pins", removePins);
    add("rename_tag", renameTag);
    add("delete_tag", deleteTag);
    add("add_tags", addTags);
    add("remove_tags", removeTags);
    add("archive_note", archiveNote);
    add("trash_note", trashNote);
    add("restore_note", restoreNote);
    return table;
  }();
  return table;
}

}  // namespace

MCPTools::MCPTools(MCPLibraryProvider library, AutomationContext context, NoteScope scope)
    : library_(std::move(library)), context_(std::move(context)), scope_(std::move(scope)) {}

MCPTools::MCPTools(NoteScope scope) : MCPTools(nullptr, AutomationContext::isolated({}), std::move(scope)) {}

std::shared_ptr<const AutomationLibrary> MCPTools::Call::library() const {
  if (!tools.library_) throw AutomationError(ErrorCode::libraryUnavailable, "No library is available");
  return tools.library_();
}

JSONValue MCPTools::callTool(const std::string& name, const JSONValue& arguments) {
  const MCPArguments args(arguments.isObject() ? arguments : JSONValue::emptyObject());
  const auto& required = MCPToolCatalog::requiredFields();
  if (const auto found = required.find(name); found != required.end()) args.requireFields(found->second);
  if (name == "capture_thought") {
    for (const auto& key : args.value().keys()) {
      if (key != "text") throw AutomationError(ErrorCode::usage, "Unknown field: " + key);
    }
  }
  return dispatch(name, args);
}

JSONValue MCPTools::dispatch(const std::string& name, const MCPArguments& arguments) {
  const auto& table = bodies();
  const auto found = table.find(name);
  if (found == table.end()) notImplemented(name);
  return found->second(Call{arguments, *this});
}

}  // namespace ravo
