#pragma once
// MCPTools: the tool handlers of the MCP server.
//
// A call goes through the same steps for every tool: the catalogue's required
// members are checked (capture_thought also refuses members other than
// "text"), the tool reads and checks its own arguments, and only then is the
// library opened and the work done: reading tools in one read transaction,
// writing tools through one operation of an AutomationService built for the
// call. A call with bad arguments therefore never opens the library. Every
// failure is an AutomationError.
//
// Holds no state between calls apart from what the library provider caches.
// Calls are made one at a time by the server.
#include <functional>
#include <memory>
#include <string>

#include "RavoNotesAutomation/MCP/MCPArguments.h"
#include "RavoNotesAutomation/MCP/MCPServer.h"
#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "RavoNotesAutomation/Service/AutomationLibrary.h"
#include "RavoNotesAutomation/Service/NoteScope.h"
#include "RavoNotesAutomation/Service/NoteWriter.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Library/AppPaths.h"

namespace ravo {

// Gives the library to use (opening it on first use); throws AutomationError.
// A library whose store is null fails every writing tool with internal.
using MCPLibraryProvider = std::function<std::shared_ptr<const AutomationLibrary>()>;

class MCPTools : public MCPToolHandler {
 public:
  // A provider that is empty makes every tool that needs the library fail
  // with library_unavailable.
  MCPTools(MCPLibraryProvider library, AutomationContext context, NoteScope scope);
  explicit MCPTools(NoteScope scope = {});

  JSONValue callTool(const std::string& name, const JSONValue& arguments) override;

  // Everything a tool body gets: the arguments and the run's fixed parts.
  struct Call {
    const MCPArguments& arguments;
    const MCPTools& tools;
    // The library; opened on first use (only after the arguments are checked).
    [[nodiscard]] std::shared_ptr<const AutomationLibrary> library() const;
  };

  [[nodiscard]] const AutomationContext& context() const { return context_; }
  [[nodiscard]] const NoteScope& scope() const { return scope_; }

 private:
  // Chooses the body by exact name; a catalogue name without a body fails
  // with internal "Not implemented: " + name.
  JSONValue dispatch(const std::string& name, const MCPArguments& arguments);

  // Constant after construction.
  MCPLibraryProvider library_;
  AutomationContext context_;
  NoteScope scope_;
};

}  // namespace ravo
