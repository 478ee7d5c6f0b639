#pragma once
// MCPTools: the tool handlers of the MCP server.
//
// A call goes through the same steps for every tool: the catalogue's required
// members are checked (capture_thought also refuses members other than
// "text"), the tool reads and checks its own arguments, and only then is the
// library opened and the work done. A call with bad arguments therefore never
// opens the library. Every failure is an AutomationError.
//
// Holds no state between calls. Calls are made one at a time by the server.
#include <string>

#include "RavoNotesAutomation/MCP/MCPArguments.h"
#include "RavoNotesAutomation/MCP/MCPServer.h"
#include "RavoNotesAutomation/Service/NoteScope.h"

namespace ravo {

class MCPTools : public MCPToolHandler {
 public:
  explicit MCPTools(NoteScope scope = {});

  JSONValue callTool(const std::string& name, const JSONValue& arguments) override;

 private:
  // Chooses the body by exact name; a catalogue name without a body fails
  // with internal "Not implemented: " + name.
  JSONValue dispatch(const std::string& name, const MCPArguments& arguments);

  // Constant after construction.
  NoteScope scope_;
};

}  // namespace ravo
