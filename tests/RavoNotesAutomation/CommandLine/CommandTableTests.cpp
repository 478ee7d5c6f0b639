#include <gtest/gtest.h>

#include "RavoNotesAutomation/CommandLine/CommandTable.h"

namespace ravo {
namespace {

using Words = std::vector<std::string>;

Words optionNames(const CommandSpec& spec) {
  Words names;
  for (const OptionSpec& option : spec.options) names.push_back(option.longName);
  return names;
}

TEST(CommandSpec, TableHoldsTwentyNineCommandsEachEndingWithDataDir) {
  ASSERT_EQ(CommandSpec::all().size(), 29u);
  for (const CommandSpec& spec : CommandSpec::all()) {
    SCOPED_TRACE(spec.key());
    ASSERT_FALSE(spec.options.empty());
    const OptionSpec& last = spec.options.back();
    EXPECT_EQ(last.longName, "--data-dir");
    EXPECT_EQ(last.valueName, "path");
    EXPECT_FALSE(last.integer);
    EXPECT_FALSE(last.freeText);
    EXPECT_EQ(CommandSpec::byPath(spec.path), &spec);
    EXPECT_TRUE(RavoNotesCLI::usageLines().count(spec.key()));
    // Every option but --data-dir has a help text of its own.
    for (const OptionSpec& option : spec.options) {
      if (option.longName == "--data-dir") continue;
      EXPECT_TRUE(RavoNotesCLI::optionHelpTexts().at(spec.key()).count(option.longName)) << option.longName;
    }
  }
  EXPECT_EQ(RavoNotesCLI::usageLines().size(), 34u);
  EXPECT_EQ(RavoNotesCLI::optionHelpTexts().size(), 29u);
}

TEST(CommandSpec, DerivedLookUps) {
  EXPECT_EQ(CommandSpec::topLevelNames(),
            (Words{"list", "search", "cat", "show", "outline", "search-in", "create", "append", "edit", "overwrite",
                   "tags", "attachments", "pin", "trash", "archive", "restore", "app", "mcp-server"}));
  const auto& groups = CommandSpec::subcommandsByGroup();
  EXPECT_EQ(groups.at("tags"), (Words{"list", "add", "remove", "rename", "delete"}));
  EXPECT_EQ(groups.at("attachments"), (Words{"list", "add", "add-url", "delete", "save"}));
  EXPECT_EQ(groups.at("pin"), (Words{"list", "add", "remove"}));
  EXPECT_EQ(groups.at("app"), (Words{"open", "get-selection"}));
  EXPECT_EQ(CommandSpec::defaultSubcommands().count("app"), 0u);
  EXPECT_EQ(CommandSpec::defaultSubcommands().at("pin"), "list");
  EXPECT_EQ(CommandSpec::byPath({"tags"}), nullptr);
}

TEST(CommandSpec, OptionRowsFollowTheirMarks) {
  EXPECT_EQ(optionNames(*CommandSpec::byPath({"create"})),
            (Words{"--content", "--tags", "--template", "--if-not-exists", "--format", "--fields", "--data-dir"}));
  const CommandSpec& list = *CommandSpec::byPath({"list"});
  EXPECT_EQ(list.option("--offset")->defaultValue, "0");
  EXPECT_TRUE(list.option("--offset")->integer);
  EXPECT_EQ(CommandSpec::byPath({"cat"})->option("--offset")->defaultValue, std::nullopt);
  for (const CommandSpec& spec : CommandSpec::all()) {
    SCOPED_TRACE(spec.key());
    if (const OptionSpec* limit = spec.option("--limit")) {
      EXPECT_FALSE(limit->defaultValue.has_value());
      EXPECT_TRUE(limit->integer);
    }
    if (const OptionSpec* format = spec.option("--format")) EXPECT_EQ(format->defaultValue, "tsv");
    EXPECT_EQ(spec.option("--format") != nullptr, spec.acceptsFormat);
    if (const OptionSpec* section = spec.option("--section")) {
      EXPECT_TRUE(section->escapes);
      EXPECT_FALSE(section->freeText);
    }
  }
  const CommandSpec& searchIn = *CommandSpec::byPath({"search-in"});
  EXPECT_EQ(searchIn.option("--find"), searchIn.option("--string"));
  EXPECT_TRUE(searchIn.option("--find")->freeText);
  EXPECT_EQ(searchIn.option('s')->longName, "--string");
  EXPECT_TRUE(CommandSpec::byPath({"app", "open"})->option("--header")->freeText);
  EXPECT_TRUE(CommandSpec::byPath({"edit"})->option("--insert-before")->freeText);
  EXPECT_TRUE(CommandSpec::byPath({"edit"})->option("--delete")->repeatable);
  for (Words path : {Words{"append"}, Words{"edit"}, Words{"overwrite"}, Words{"attachments", "save"}}) {
    EXPECT_FALSE(CommandSpec::byPath(path)->acceptsFormat);
  }
  EXPECT_TRUE(CommandSpec::byPath({"attachments", "add"})->readsContentFromStdin);
}

TEST(CommandSpec, OptionHelpFallsBackOnTheGlobalText) {
  EXPECT_EQ(RavoNotesCLI::optionHelp("list", "--data-dir"), "Use the library in <path> (also RAVONOTES_DATA_DIR).");
  EXPECT_EQ(RavoNotesCLI::optionHelp("", "--data-dir"), "Use the library in <path> (also RAVONOTES_DATA_DIR).");
  EXPECT_EQ(RavoNotesCLI::optionHelp("list", "--help"), std::nullopt);
  EXPECT_EQ(RavoNotesCLI::optionHelp("search-in", "--find"), RavoNotesCLI::optionHelp("search-in", "--string"));
  EXPECT_EQ(RavoNotesCLI::optionHelp("create", "--template"),
            "Create the note from a template: the title or id of a note tagged #template.");
}

}  // namespace
}  // namespace ravo
