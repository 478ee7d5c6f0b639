#pragma once
// ClaudeConfig: the texts with which a user connects an outside MCP client to
// `ravonotes mcp-server` by hand: a whole configuration file for the desktop
// client and a shell line for the command-line client. Both start the tool
// with its mcp-server command and the tag scope the user typed, passed as
// options (never as environment variables).
//
// Stateless; every function may be called from any thread and cannot fail.
#include <string>
#include <string_view>
#include <vector>

namespace ravo {
class AppDatabase;
}

namespace ravo::ClaudeConfig {

// The server's entry name in both snippets.
inline constexpr std::string_view serverName = "ravonotes";

// Each entry trimmed of white space and line breaks, one leading "#" dropped,
// trimmed again; empty entries dropped. Case, repeats and order are kept.
[[nodiscard]] std::vector<std::string> cleanedTags(const std::vector<std::string>& tags);

// "mcp-server", then "--only-tags" and the cleaned only-tags joined by ",",
// then "--exclude-tags" and the cleaned exclude-tags, each pair only when its
// list is not empty.
[[nodiscard]] std::vector<std::string> serverArguments(const std::vector<std::string>& onlyTags,
                                                       const std::vector<std::string>& excludeTags);

// The desktop client's configuration file (eight lines, no final line feed).
[[nodiscard]] std::string desktopConfig(std::string_view command, const std::vector<std::string>& onlyTags,
                                        const std::vector<std::string>& excludeTags);

// "claude mcp add ravonotes -- '<command>' mcp-server ..." with the command
// path and the tag lists in POSIX single quotes.
[[nodiscard]] std::string codeCommand(std::string_view command, const std::vector<std::string>& onlyTags,
                                      const std::vector<std::string>& excludeTags);

// The typed only-tags and exclude-tags (cleaned, then normalised to names
// without repeated keys) that the library lacks, in one read. Never fails: a
// failed read gives two empty lists.
struct UnknownTags {
  std::vector<std::string> onlyTags;
  std::vector<std::string> excludeTags;
};
[[nodiscard]] UnknownTags unknownTags(const std::vector<std::string>& onlyTags,
                                      const std::vector<std::string>& excludeTags, const AppDatabase& database);

// Wraps a word in single quotes for a POSIX shell ("'" becomes "'\''").
[[nodiscard]] std::string shellQuoted(std::string_view word);

}  // namespace ravo::ClaudeConfig
