// Command groups whose bodies have not been wired yet. Their commands parse;
// running one reports that it is not available, with exit status 1.
#include "RavoNotesAutomation/CommandLine/HandlerRegistry.h"
#include "RavoNotesAutomation/CommandLine/MCPServerCommand.h"

namespace ravo::RavoNotesCLI {
namespace {

CommandHandler unavailable(std::string what) {
  return [what](const ParsedCommand&, CommandEnvironment&) {
    throw AutomationError(ErrorCode::internal, what + " is not available in this build yet");
  };
}

}  // namespace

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
