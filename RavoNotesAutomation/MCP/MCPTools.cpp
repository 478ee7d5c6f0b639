#include "RavoNotesAutomation/MCP/MCPTools.h"

#include <functional>
#include <map>

#include "RavoNotesAutomation/MCP/MCPToolCatalog.h"
#include "RavoNotesAutomation/MCP/MCPToolRequests.h"

namespace ravo {

namespace {

[[noreturn]] void notImplemented(const std::string& name) {
  throw AutomationError(ErrorCode::internal, "Not implemented: " + name);
}

// The argument check of each tool; the work that follows it needs the library.
using Check = std::function<void(const MCPArguments&)>;

template <typename Parse>
Check check(Parse parse) {
  return [parse](const MCPArguments& arguments) { (void)parse(arguments); };
}

const std::map<std::string, Check, std::less<>>& argumentChecks() {
  using namespace mcptools;
  static const std::map<std::string, Check, std::less<>> table = {
      {"list_notes", check(parseListNotes)},
      {"search_notes", check(parseSearchNotes)},
      {"get_note", check(parseGetNote)},
      {"list_tags", check(optionalNote)},
      {"list_pins", check(optionalNote)},
      {"read_note_content", check(parseReadNoteContent)},
      {"read_note_outline", check(parseReadNoteOutline)},
      {"search_in_note", check(parseSearchInNote)},
      {"create_note", check(parseCreateNote)},
      {"create_note_from_template", check(parseCreateFromTemplate)},
      {"capture_thought", check(parseCaptureThought)},
      {"append_to_note", check(parseAppend)},
      {"overwrite_note", check(parseOverwrite)},
      {"edit_note", check(parseEditNote)},
      {"add_pins", check(parsePins)},
      {"remove_pins", check(parsePins)},
      {"add_tags", check(parseTags)},
      {"remove_tags", check(parseTags)},
      {"rename_tag", check(parseRenameTag)},
      {"delete_tag", check(parseDeleteTag)},
      {"archive_note", check(requiredNote)},
      {"trash_note", check(requiredNote)},
      {"restore_note", check(requiredNote)},
      {"list_attachments", check(requiredNote)},
      {"add_attachment_from_url", check(parseAddAttachment)},
      {"delete_attachment", check(parseDeleteAttachment)},
      {"app_open_note", check(parseAppOpenNote)},
      {"app_get_selection", check(parseAppGetSelection)},
  };
  return table;
}

}  // namespace

MCPTools::MCPTools(NoteScope scope) : scope_(std::move(scope)) {}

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
  const auto& checks = argumentChecks();
  const auto found = checks.find(name);
  if (found == checks.end()) notImplemented(name);
  found->second(arguments);
  notImplemented(name);
}

}  // namespace ravo
