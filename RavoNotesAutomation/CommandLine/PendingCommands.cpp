// Command groups whose bodies have not been wired yet. Their commands parse;
// running one reports that it is not available, with exit status 1.
#include "RavoNotesAutomation/CommandLine/HandlerRegistry.h"
#include "RavoNotesAutomation/MCP/MCPServerCommand.h"

namespace ravo::RavoNotesCLI {
namespace {

CommandHandler unavailable(std::string what) {
  return [what](const ParsedCommand&, CommandEnvironment&) {
    throw AutomationError(ErrorCode::internal, what + " is not available in this build yet");
  };
}

}  // namespace

const HandlerTable& writeHandlers() {
  static const HandlerTable table = {
      {{"create"}, unavailable("This command")},
      {{"append"}, unavailable("This command")},
      {{"edit"}, unavailable("This command")},
      {{"overwrite"}, unavailable("This command")},
      {{"tags", "add"}, unavailable("This command")},
      {{"tags", "remove"}, unavailable("This command")},
      {{"tags", "rename"}, unavailable("This command")},
      {{"tags", "delete"}, unavailable("This command")},
      {{"pin", "add"}, unavailable("This command")},
      {{"pin", "remove"}, unavailable("This command")},
      {{"trash"}, unavailable("This command")},
      {{"archive"}, unavailable("This command")},
      {{"restore"}, unavailable("This command")},
  };
  return table;
}

const HandlerTable& attachmentHandlers() {
  static const HandlerTable table = {
      {{"attachments", "list"}, unavailable("This command")},
      {{"attachments", "add"}, unavailable("This command")},
      {{"attachments", "add-url"}, unavailable("This command")},
      {{"attachments", "delete"}, unavailable("This command")},
      {{"attachments", "save"}, unavailable("This command")},
  };
  return table;
}

const HandlerTable& serverHandlers() {
  static const HandlerTable table = {{{"mcp-server"}, MCPServerCommand::run}};
  return table;
}

const HandlerTable& appHandlers() {
  static const HandlerTable table = {
      {{"app", "open"}, unavailable("Opening a note in Ravo Notes")},
      {{"app", "get-selection"}, unavailable("Reading the selection of Ravo Notes")},
  };
  return table;
}

}  // namespace ravo::RavoNotesCLI
