#include <gtest/gtest.h>

#include "RavoNotesAutomation/CommandLine/CommandLineParser.h"
#include "RavoNotesAutomation/CommandLine/MCPServerCommand.h"
#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/MCP/MCPTools.h"
#include "RavoNotesAutomation/Service/NoteScope.h"

namespace ravo {
namespace {

using Strings = std::vector<std::string>;

struct ScopeInput {
  std::optional<std::string> onlyTags;
  std::optional<std::string> excludeTags;
  std::map<std::string, std::string> environment;
};

// The scope the command works out, as "only=a;b; exclude=c;", or the error.
std::string scopeOutcome(const ScopeInput& input) {
  try {
    const NoteScope scope = NoteScope::fromOptions({input.onlyTags, input.excludeTags}, input.environment);
    std::string text = "only=";
    for (const auto& name : scope.onlyNames) text += name + ";";
    text += " exclude=";
    for (const auto& name : scope.excludeNames) text += name + ";";
    return text;
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code, ErrorCode::usage);
    return "error: " + error.message;
  }
}

TEST(MCPServerCommandScope, OptionsAndEnvironment) {
  struct Case {
    std::string name;
    ScopeInput input;
    std::string expected;
  };
  const Case cases[] = {
      {"nothing", {}, "only= exclude="},
      {"single comma",
       {",", std::nullopt, {}},
       "error: --only-tags names no tag; name at least one tag or leave it out"},
      {"single hash",
       {"#", std::nullopt, {}},
       "error: --only-tags names no tag; name at least one tag or leave it out"},
      {"two spaces",
       {"  ", std::nullopt, {}},
       "error: --only-tags names no tag; name at least one tag or leave it out"},
      {"exclude names nothing",
       {std::nullopt, " # , ", {}},
       "error: --exclude-tags names no tag; name at least one tag or leave it out"},
      {"folded repeats", {" work , #Work ,WORK ", std::nullopt, {}}, "only=work; exclude="},
      {"empty variable counts",
       {std::nullopt, std::nullopt, {{"RAVONOTES_MCP_ONLY_TAGS", ""}, {"QUENDREL_MCP_ONLY_TAGS", "work"}}},
       "error: RAVONOTES_MCP_ONLY_TAGS names no tag; name at least one tag or leave it out"},
      {"legacy variable",
       {std::nullopt, std::nullopt, {{"QUENDREL_MCP_EXCLUDE_TAGS", "private"}}},
       "only= exclude=private;"},
      {"legacy variable names nothing",
       {std::nullopt, std::nullopt, {{"QUENDREL_MCP_EXCLUDE_TAGS", ","}}},
       "error: QUENDREL_MCP_EXCLUDE_TAGS names no tag; name at least one tag or leave it out"},
      {"option wins over variable",
       {"home", std::nullopt, {{"RAVONOTES_MCP_ONLY_TAGS", "work"}}},
       "only=home; exclude="},
      {"both sides", {"work", "work/private", {}}, "only=work; exclude=work/private;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scopeOutcome(c.input), c.expected);
  }
}

TEST(MCPServerCommandScope, WarningsNameTheOptionsExcludeFirst) {
  EXPECT_EQ(MCPServerCommand::missingTagWarnings({}, {}), "");
  EXPECT_EQ(MCPServerCommand::missingTagWarnings({}, {"nosuchtag"}),
            "ravonotes mcp-server: warning: --exclude-tags names no tag in this library: #nosuchtag. It hides "
            "nothing; check the spelling.\n");
  EXPECT_EQ(MCPServerCommand::missingTagWarnings({"a b", "c"}, {"x"}),
            "ravonotes mcp-server: warning: --exclude-tags names no tag in this library: #x. It hides nothing; "
            "check the spelling.\n"
            "ravonotes mcp-server: warning: --only-tags names no tag in this library: #a b, #c. Notes with it stay "
            "out of reach until the tag exists.\n");
  EXPECT_EQ(MCPServerCommand::hashTagList({"work", "a b"}), "#work, #a b");
  EXPECT_EQ(MCPServerCommand::hashTagList({}), "");
}

TEST(MCPServerCommandServe, ReadsAllInputWhenNoLineReaderIsGiven) {
  CLIIO io;
  int reads = 0;
  io.readStdin = [&] {
    ++reads;
    return std::string(
        "{\"id\":1,\"method\":\"ping\"}\r\n\n{\"id\":2,\"method\":\"tools/call\","
        "\"params\":{\"name\":\"get_note\",\"arguments\":{}}}");
  };
  std::string output;
  io.write = [&](std::string_view bytes) { output.append(bytes); };
  io.writeError = [](std::string_view) {};
  MCPTools tools;
  MCPServerCommand::serve(io, tools);
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(output,
            "{\"id\":1,\"jsonrpc\":\"2.0\",\"result\":{}}\n"
            "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":{\"content\":[{\"text\":\"{\\\"error\\\":{\\\"code\\\":"
            "\\\"usage\\\",\\\"message\\\":\\\"Note ID or title is required\\\"}}\",\"type\":\"text\"}],"
            "\"isError\":true}}\n");
}

}  // namespace
}  // namespace ravo
