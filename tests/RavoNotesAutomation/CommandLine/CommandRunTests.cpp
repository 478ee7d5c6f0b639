#include <gtest/gtest.h>

#include "CommandLineTestSupport.h"
#include "RavoNotesAutomation/CommandLine/CommandRun.h"
#include "RavoNotesAutomation/CommandLine/CompletionScripts.h"
#include "RavoNotesAutomation/CommandLine/HelpPages.h"

namespace ravo {
namespace {

using Words = std::vector<std::string>;

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result runWith(const Words& words, const HandlerLookup& handlers) {
  testing::MemoryIO memory;
  Words arguments = {"ravonotes"};
  arguments.insert(arguments.end(), words.begin(), words.end());
  int status = RavoNotesCLI::run(arguments, AutomationContext::isolated({}), memory.io(), handlers);
  return {status, *memory.out, *memory.err};
}

HandlerLookup failingWith(AutomationError error) {
  return [error](const Words&) -> std::optional<CommandHandler> {
    return [error](const ParsedCommand&, CommandEnvironment&) { throw error; };
  };
}

const HandlerLookup kNoHandlers = [](const Words&) { return std::optional<CommandHandler>(); };

TEST(CommandRun, HelpVersionAndCompletionSucceedOnStandardOutput) {
  Result version = runWith({"--version"}, kNoHandlers);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "1.3.0 (12)\n");
  Result help = runWith({}, kNoHandlers);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, RavoNotesCLI::fullOverview() + "\n");
  EXPECT_EQ(help.err, "");
  Result zsh = runWith({"--generate-completion-script", "zsh"}, kNoHandlers);
  EXPECT_EQ(zsh.status, 0);
  EXPECT_EQ(zsh.out, RavoNotesCLI::zshCompletionScript());
}

TEST(CommandRun, UsageErrorsExit64InTheRequestedShape) {
  Result text = runWith({"list", "--limit", "x"}, kNoHandlers);
  EXPECT_EQ(text.status, 64);
  EXPECT_EQ(text.out, "");
  EXPECT_EQ(text.err.substr(0, 55), "Error: The value 'x' is invalid for '--limit <limit>'\nH");
  EXPECT_NE(text.err.find("\n  See 'ravonotes list --help' for more information.\n"), std::string::npos);

  Result json = runWith({"list", "--limit", "x", "--format", "json"}, kNoHandlers);
  EXPECT_EQ(json.status, 64);
  EXPECT_EQ(json.err, "");
  EXPECT_EQ(json.out.rfind("{\"error\":{\"code\":\"usage\",\"message\":\"The value 'x' is invalid for '--limit", 0),
            0u);
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 1);

  Result csv = runWith({"list", "--format", "csv", "--limit", "x"}, kNoHandlers);
  EXPECT_EQ(csv.out, "");
  EXPECT_EQ(csv.err.substr(0, 7), "Error: ");

  Result bogus = runWith({"--bogus"}, kNoHandlers);
  EXPECT_EQ(bogus.err,
            "Error: Unknown option '--bogus'\nUsage: ravonotes [--version] <subcommand>\n"
            "  See 'ravonotes --help' for more information.\n");
}

TEST(CommandRun, HandlerFailuresMapToExitStatus) {
  Result missing = runWith({"list"}, failingWith(AutomationError(ErrorCode::noteNotFound, "Note not found: x")));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Error: Note not found: x\n");
  Result usage = runWith({"cat", "a", "--title", "b"},
                         failingWith(AutomationError(ErrorCode::usage, "Provide note ID or title, not both")));
  EXPECT_EQ(usage.status, 64);
  // json only for a command given --format json.
  Result json = runWith({"show", "x", "--format", "json"},
                        failingWith(AutomationError(ErrorCode::noteNotFound, "Note not found: x")));
  EXPECT_EQ(json.out, "{\"error\":{\"code\":\"note_not_found\",\"message\":\"Note not found: x\"}}\n");
  EXPECT_EQ(json.err, "");
}

TEST(CommandRun, CandidatesAreListedOneLineEach) {
  JSONValue details =
      JSONValue::object({{"candidates", JSONValue::array({JSONValue::object({{"address", "# A\n## B"}, {"offset", 0}}),
                                                          JSONValue::object({{"offset", 3}}), JSONValue("stray"),
                                                          JSONValue::object({{"address", 5}}),
                                                          JSONValue::object({{"address", "## B\n2"}})})}});
  Result result =
      runWith({"cat", "n"}, failingWith(AutomationError(ErrorCode::ambiguous, "2 sections match", details)));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: 2 sections match\n  # A\\n## B\n  ## B\\n2\n");
}

TEST(CommandRun, CommandsWithoutHandlersAreNotImplemented) {
  Result result = runWith({"tags", "add", "n", "t"}, kNoHandlers);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Error: Not implemented: tags add\n");
}

TEST(CommandRun, EveryCommandOfTheTableHasABuiltInHandler) {
  for (const CommandSpec& spec : CommandSpec::all()) {
    EXPECT_TRUE(RavoNotesCLI::builtInHandler(spec.path).has_value()) << spec.key();
  }
}

}  // namespace
}  // namespace ravo
