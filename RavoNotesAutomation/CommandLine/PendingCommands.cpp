// The mcp-server command, whose body lives with the MCP server.
#include "RavoNotesAutomation/CommandLine/HandlerRegistry.h"
#include "RavoNotesAutomation/CommandLine/MCPServerCommand.h"

namespace ravo::RavoNotesCLI {
const HandlerTable& serverHandlers() {
  static const HandlerTable table = {{{"mcp-server"}, MCPServerCommand::run}};
  return table;
}

}  // namespace ravo::RavoNotesCLI
