#include <gtest/gtest.h>

#include "RavoNotesAutomation/CommandLine/CommandLineParser.h"
#include "RavoNotesAutomation/CommandLine/HelpPages.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using Words = std::vector<std::string>;

Words args(std::initializer_list<std::string> words) {
  Words all = {"ravonotes"};
  all.insert(all.end(), words);
  return all;
}

ParsedCommand parseCommand(const Words& arguments) {
  ParseOutcome outcome = RavoNotesCLI::parse(arguments);
  EXPECT_TRUE(std::holds_alternative<ParsedCommand>(outcome));
  return std::get<ParsedCommand>(outcome);
}

std::string helpText(const Words& arguments) {
  ParseOutcome outcome = RavoNotesCLI::parse(arguments);
  EXPECT_TRUE(std::holds_alternative<HelpOutcome>(outcome));
  return std::holds_alternative<HelpOutcome>(outcome) ? std::get<HelpOutcome>(outcome).text : "";
}

// The message of the usage error the arguments fail with, first line only
// unless `whole` is set.
std::string failure(const Words& arguments, bool whole = false) {
  try {
    (void)RavoNotesCLI::parse(arguments);
  } catch (const AutomationError& error) {
    EXPECT_EQ(error.code, ErrorCode::usage);
    EXPECT_FALSE(error.details.has_value());
    return whole ? error.message : error.message.substr(0, error.message.find('\n'));
  }
  ADD_FAILURE() << "parse succeeded";
  return {};
}

TEST(CommandLineParser, HelpRequestsChooseTheRightPage) {
  const std::string overview = RavoNotesCLI::fullOverview();
  struct Row {
    Words arguments;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {args({}), overview},
      {args({"-h"}), overview},
      {args({"--help"}), overview},
      {args({"help"}), overview},
      {args({"help", "-h"}), overview},
      {args({"--data-dir", "/x"}), overview},
      {args({"help", "tags", "add"}), *RavoNotesCLI::helpPage({"tags", "add"})},
      {args({"help", "tags", "bogus"}), *RavoNotesCLI::helpPage({"tags"})},
      {args({"help", "all"}), RavoNotesCLI::allCommandsHelp()},
      {args({"help", "all", "list"}), RavoNotesCLI::shortCommandList()},
      {args({"help", "nosuch"}), RavoNotesCLI::shortCommandList()},
      {args({"tags", "-h"}), *RavoNotesCLI::helpPage({"tags"})},
      {args({"tags", "--data-dir", "/x", "--help"}), *RavoNotesCLI::helpPage({"tags"})},
      {args({"tags", "list", "-h"}), *RavoNotesCLI::helpPage({"tags", "list"})},
      {args({"list", "--limit", "5", "-h"}), *RavoNotesCLI::helpPage({"list"})},
      {args({"app"}), *RavoNotesCLI::helpPage({"app"})},
      {args({"app", "--data-dir", "/x"}), *RavoNotesCLI::helpPage({"app"})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    EXPECT_EQ(helpText(row.arguments), row.expected);
  }
}

TEST(CommandLineParser, FailuresNameTheWordAsTyped) {
  struct Row {
    Words arguments;
    std::string message;
  };
  const std::vector<Row> rows = {
      {args({"-"}), "Unexpected argument '-'"},
      {args({"list", "-v"}), "Unknown option '-v'"},
      {args({"help", "--x"}), "Unknown option '--x'"},
      {args({"--generate-completion-script="}),
       "The value '' is invalid for '--generate-completion-script <shell>'. Please provide one of 'zsh', 'bash' or "
       "'fish'."},
      {args({"--generate-completion-script", "-"}),
       "The value '-' is invalid for '--generate-completion-script <shell>'. Please provide one of 'zsh', 'bash' or "
       "'fish'."},
      {args({"--generate-completion-script"}), "Missing value for '--generate-completion-script <shell>'"},
      {args({"--generate-completion-script", "--x"}), "Missing value for '--generate-completion-script <shell>'"},
      {args({"--data-dir"}), "Missing value for '--data-dir <path>'"},
      {args({"--data-dir", "-q", "list"}), "Missing value for '--data-dir <path>'"},
      {args({"trash", "a", "b"}), "Unexpected argument 'b'"},
      {args({"list", "x"}), "Unexpected argument 'x'"},
      {args({"nosuch"}), "Unexpected argument 'nosuch'"},
      // The first word after the group decides; here it is no subcommand.
      {args({"pin", "note", "add"}), "Unexpected argument 'add'"},
      {args({"list", "--limit="}), "The value '' is invalid for '--limit <limit>'"},
      {args({"list", "-o5"}), "Unknown option '-o5'"},
      {args({"list", "-o", "x"}), "The value 'x' is invalid for '-o <offset>'"},
      {args({"list", "--limit", "-1"}), "Missing value for '--limit <limit>'"},
      {args({"list", "--limit", "-h"}), "Missing value for '--limit <limit>'"},
      {args({"list", "--limit", "9223372036854775808"}),
       "The value '9223372036854775808' is invalid for '--limit <limit>'"},
      {args({"list", "--limit", "1 "}), "The value '1 ' is invalid for '--limit <limit>'"},
      {args({"list", "--count=1"}), "The option '--count' does not take a value"},
      {args({"list", "--format", "JSON"}),
       "The value 'JSON' is invalid for '--format <format>'. Please provide one of 'tsv', 'csv' or 'json'."},
      {args({"list", "-xv"}), "Unknown option '-xv'"},
      {args({"list", "--nosuch=3"}), "Unknown option '--nosuch=3'"},
      {args({"search", "-foo"}), "Query starts with \"-\". Use --query to pass it"},
      {args({"search", "--nosuch"}), "Query starts with \"-\". Use --query to pass it"},
      {args({"--bogus", "list"}), "Unknown option '--bogus'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    EXPECT_EQ(failure(row.arguments), row.message);
  }
}

TEST(CommandLineParser, UsageErrorsCarryHelpUsageAndSeeLines) {
  EXPECT_EQ(failure(args({"list", "--limit", "x"}), true),
            "The value 'x' is invalid for '--limit <limit>'\n"
            "Help:  --limit <limit>  Return at most this many notes. 0 prints nothing (use --count for the number).\n"
            "Usage: ravonotes list [--sort <sort>] [--limit <limit>] [--offset <offset>] [--location <location>] "
            "[--tag <tag>] [--count] [--format <format>] [--fields <fields>]\n"
            "  See 'ravonotes list --help' for more information.");
  EXPECT_EQ(failure(args({"--bogus"}), true),
            "Unknown option '--bogus'\nUsage: ravonotes [--version] <subcommand>\n"
            "  See 'ravonotes --help' for more information.");
  // The search query case is a bare message.
  EXPECT_EQ(failure(args({"search", "-foo"}), true), "Query starts with \"-\". Use --query to pass it");
  // --data-dir of a command takes its hint from the global help.
  EXPECT_EQ(failure(args({"tags", "add", "--data-dir"}), true),
            "Missing value for '--data-dir <path>'\n"
            "Help:  --data-dir <path>  Use the library in <path> (also RAVONOTES_DATA_DIR).\n"
            "Usage: ravonotes tags add [<note-id>] [<tags> ...] [--title <title>]\n"
            "  See 'ravonotes tags add --help' for more information.");
  // A flag with a value gets no hint.
  EXPECT_EQ(failure(args({"list", "--count=1"}), true),
            "The option '--count' does not take a value\n"
            "Usage: ravonotes list [--sort <sort>] [--limit <limit>] [--offset <offset>] [--location <location>] "
            "[--tag <tag>] [--count] [--format <format>] [--fields <fields>]\n"
            "  See 'ravonotes list --help' for more information.");
}

TEST(CommandLineParser, VersionAndCompletionRequests) {
  EXPECT_TRUE(std::holds_alternative<VersionOutcome>(RavoNotesCLI::parse(args({"-v", "list"}))));
  EXPECT_TRUE(std::holds_alternative<VersionOutcome>(RavoNotesCLI::parse(args({"--data-dir", "/x", "--version"}))));
  for (std::string shell : {"zsh", "bash", "fish"}) {
    auto outcome = RavoNotesCLI::parse(args({"--generate-completion-script", shell, "ignored"}));
    ASSERT_TRUE(std::holds_alternative<CompletionOutcome>(outcome));
    EXPECT_EQ(std::get<CompletionOutcome>(outcome).shell, shell);
    outcome = RavoNotesCLI::parse(args({"--generate-completion-script=" + shell}));
    EXPECT_EQ(std::get<CompletionOutcome>(outcome).shell, shell);
  }
}

TEST(CommandLineParser, DataDirLastOneWinsAndIsNotRecorded) {
  ParsedCommand parsed = parseCommand(args({"--data-dir=/a", "list", "--data-dir", "/b"}));
  EXPECT_EQ(parsed.dataDir, "/b");
  EXPECT_TRUE(parsed.ordered.empty());
  parsed = parseCommand(args({"--data-dir=", "list"}));
  EXPECT_EQ(parsed.dataDir, "");
  parsed = parseCommand(args({"--data-dir", "/a", "--data-dir", "/c", "list"}));
  EXPECT_EQ(parsed.dataDir, "/c");
  parsed = parseCommand(args({"tags", "--data-dir", "/x", "add", "note", "t"}));
  EXPECT_EQ(parsed.spec.key(), "tags add");
  EXPECT_EQ(parsed.dataDir, "/x");
  EXPECT_EQ(parsed.positionals, (Words{"note", "t"}));
}

TEST(CommandLineParser, GroupsResolveTheirSubcommandOrDefault) {
  struct Row {
    Words arguments;
    std::string key;
    Words positionals;
  };
  const std::vector<Row> rows = {
      {args({"tags"}), "tags list", {}},
      {args({"tags", "note-1"}), "tags list", {"note-1"}},
      {args({"tags", "--title", "X"}), "tags list", {}},
      {args({"tags", "add", "--title", "T", "a", "b"}), "tags add", {"a", "b"}},
      {args({"attachments", "--data-dir=/x", "save", "n"}), "attachments save", {"n"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    ParsedCommand parsed = parseCommand(row.arguments);
    EXPECT_EQ(parsed.spec.key(), row.key);
    EXPECT_EQ(parsed.positionals, row.positionals);
  }
}

TEST(CommandLineParser, OptionsAreRecordedUnderTheirLongName) {
  ParsedCommand parsed = parseCommand(args({"list", "-o=5", "--sort", "title", "--sort", "created", "-n", "3"}));
  using O = ParsedCommand::Occurrence;
  EXPECT_EQ(parsed.ordered,
            (std::vector<O>{{"--offset", "5"}, {"--sort", "title"}, {"--sort", "created"}, {"--limit", "3"}}));
  EXPECT_EQ(parsed.value("--sort"), "created");
  EXPECT_FALSE(parsed.has("--count"));

  parsed = parseCommand(args({"list", "--limit=-1", "--count"}));
  EXPECT_EQ(parsed.value("--limit"), "-1");
  EXPECT_TRUE(parsed.has("--count"));

  parsed = parseCommand(args({"search-in", "n", "--find", "-x", "-s=y"}));
  EXPECT_EQ(parsed.ordered, (std::vector<O>{{"--string", "-x"}, {"--string", "y"}}));

  parsed = parseCommand(args({"search", "--query", "-foo"}));
  EXPECT_EQ(parsed.value("--query"), "-foo");
  parsed = parseCommand(args({"search", "--", "-foo"}));
  EXPECT_EQ(parsed.positionals, Words{"-foo"});
  parsed = parseCommand(args({"cat", "--", "-h"}));
  EXPECT_EQ(parsed.positionals, Words{"-h"});
  // A second "--" is an ordinary positional.
  parsed = parseCommand(args({"tags", "add", "--", "n", "--"}));
  EXPECT_EQ(parsed.positionals, (Words{"n", "--"}));
}

TEST(CommandLineParser, EscapesAreInterpretedOnlyWhereMarked) {
  ParsedCommand parsed = parseCommand(args({"append", "n", "--content", "a\\nb\\\\n\\q\\", "--title", "x\\n"}));
  EXPECT_EQ(parsed.value("--content"), "a\nb\\n\\q\\");
  EXPECT_EQ(parsed.value("--title"), "x\\n");
  parsed = parseCommand(args({"edit", "n", "--find", "\\t", "--replace", "\\r"}));
  EXPECT_EQ(parsed.value("--find"), "\t");
  EXPECT_EQ(parsed.value("--replace"), "\r");
}

TEST(CommandLineParser, ErrorFormatScansTheRawArguments) {
  struct Row {
    Words arguments;
    OutputFormat format;
  };
  const std::vector<Row> rows = {
      {args({"list", "--format", "json", "--limit", "x"}), OutputFormat::json},
      {args({"list", "--format=csv", "--limit", "x"}), OutputFormat::csv},
      {args({"list", "--format", "json", "--format", "bogus"}), OutputFormat::json},
      {args({"search", "--query", "--format", "json", "--limit", "x"}), OutputFormat::tsv},
      {args({"list", "--", "--format", "json"}), OutputFormat::tsv},
      {args({"--data-dir", "/x", "tags", "--format", "json", "--bogus"}), OutputFormat::json},
      {args({"nosuch", "--format", "json"}), OutputFormat::json},
      {args({}), OutputFormat::tsv},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::PrintToString(row.arguments));
    EXPECT_EQ(RavoNotesCLI::errorFormat(row.arguments), row.format);
  }
}

TEST(CommandLineParser, ContentComesFromTheOptionOrStandardInput) {
  ParsedCommand parsed = parseCommand(args({"create", "T"}));
  CLIIO io;
  int reads = 0;
  io.readStdin = [&] {
    ++reads;
    return std::string("from \xff stdin\\n");
  };
  io.stdinIsTTY = true;
  EXPECT_EQ(parsed.content(io, 1000), "");
  EXPECT_EQ(reads, 0);
  io.stdinIsTTY = false;
  EXPECT_EQ(parsed.content(io, 1000), "from \xEF\xBF\xBD stdin\\n");
  (void)testing::expectError<AutomationError>([&] { (void)parsed.content(io, 4); }, ErrorCode::usage);
  parsed = parseCommand(args({"create", "T", "-c", "x", "--content", ""}));
  EXPECT_EQ(parsed.content(io, 1000), "");
}

}  // namespace
}  // namespace ravo
