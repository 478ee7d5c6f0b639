#pragma once
// The `ravonotes mcp-server` command: works out the tag scope from the
// command's options and the environment, builds the server around the tool
// handlers and serves standard input and output until the input ends.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CLIIO.h"

namespace ravo {

struct ParsedCommand;
struct CommandEnvironment;
class MCPToolHandler;

namespace MCPServerCommand {

// One side of the scope: display names and their folded keys, in order,
// without repeated keys. Empty means no restriction on that side.
struct ScopeTags {
  std::vector<std::string> names;
  std::vector<std::string> keys;
};

struct Scope {
  ScopeTags only;
  ScopeTags exclude;
};

struct Options {
  std::optional<std::string> onlyTags;     // the last --only-tags value
  std::optional<std::string> excludeTags;  // the last --exclude-tags value
  std::map<std::string, std::string> environment;
};

// Each side's value comes from its option, else RAVONOTES_MCP_*_TAGS, else
// QUENDREL_MCP_*_TAGS (a variable set to the empty text counts as set). A
// value that names no tag throws AutomationError usage: the source's name +
// " names no tag; name at least one tag or leave it out".
[[nodiscard]] Scope scopeFromOptions(const Options& options);

// The comma-split pieces of a value, trimmed of white space, line breaks and
// "#" at both ends, empty pieces and pieces whose key repeats dropped.
[[nodiscard]] ScopeTags normalizedTags(const std::vector<std::string>& pieces);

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
