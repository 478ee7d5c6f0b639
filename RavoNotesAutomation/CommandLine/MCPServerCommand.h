#pragma once
// The `ravonotes mcp-server` command: works out the tag scope from the
// command's options and the environment (NoteScope::fromOptions), warns about
// scope tags the library lacks, builds the server around the tool handlers and
// serves standard input and output until the input ends.
#include <string>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CLIIO.h"

namespace ravo {

struct ParsedCommand;
struct CommandEnvironment;
class MCPToolHandler;

namespace MCPServerCommand {

// The warning lines for scope tags the library lacks ("" when none): the
// exclude-tags warning first, then the only-tags warning.
[[nodiscard]] std::string missingTagWarnings(const std::vector<std::string>& missingOnly,
                                             const std::vector<std::string>& missingExclude);

// Names each with "#" in front, joined by ", ".
[[nodiscard]] std::string hashTagList(const std::vector<std::string>& names);

// Serves the given streams with the given tools until the input ends and
// every received message is answered. The server runs on the off-pool
// executor while the calling thread waits.
void serve(const CLIIO& io, MCPToolHandler& tools);

// The command body the command table calls. Throws AutomationError.
void run(const ParsedCommand& command, CommandEnvironment& environment);

}  // namespace MCPServerCommand
}  // namespace ravo
