#include <gtest/gtest.h>

#include "CommandLineTestSupport.h"
#include "RavoNotesAutomation/CommandLine/HelpPages.h"

namespace ravo {
namespace {

std::size_t countOccurrences(const std::string& text, const std::string& needle) {
  std::size_t count = 0;
  for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

TEST(HelpPages, AllPagesMatchTheirGoldenFiles) {
  testing::expectGolden("help-overview.txt", RavoNotesCLI::fullOverview());
  testing::expectGolden("help-short.txt", RavoNotesCLI::shortCommandList());
  // The all-commands page holds every command and group page.
  testing::expectGolden("help-all.txt", RavoNotesCLI::allCommandsHelp());
}

TEST(HelpPages, ThirtyThreePagesInOrder) {
  const auto& pages = RavoNotesCLI::helpPages();
  ASSERT_EQ(pages.size(), 33u);
  EXPECT_EQ(pages.front().first, "list");
  EXPECT_EQ(pages[10].first, "tags");
  EXPECT_EQ(pages[16].first, "attachments");
  EXPECT_EQ(pages.back().first, "mcp-server");
  const std::string all = RavoNotesCLI::allCommandsHelp();
  EXPECT_EQ(countOccurrences(all, std::string(72, '-') + "\n"), 33u);
  EXPECT_NE(all.find("RAVONOTES ATTACHMENTS ADD-URL\n\n"), std::string::npos);
  EXPECT_NE(all.back(), '\n');
  for (const auto& [key, page] : pages) {
    SCOPED_TRACE(key);
    EXPECT_NE(page.back(), '\n');
    EXPECT_EQ(page.find("--data-dir"), std::string::npos);
    EXPECT_EQ(page.find(" \n"), std::string::npos) << "a line ends in a blank";
  }
}

TEST(HelpPages, EntriesWrapAtFiftyTwoColumns) {
  const std::string list = *RavoNotesCLI::helpPage({"list"});
  const std::string indent(26, ' ');
  EXPECT_NE(list.find("  -l, --location <location>\n" + indent +
                      "Which notes: notes, trash, archive or all. (default:\n" + indent + "notes)\n"),
            std::string::npos);
  EXPECT_NE(list.find("\n" + indent + "(default: pinned,modified)\n"), std::string::npos);

  const std::string open = *RavoNotesCLI::helpPage({"app", "open"});
  EXPECT_NE(open.find("  --selection-text <selection-text>\n" + indent +
                      "Text to select once the note is open. Case-\n" + indent + "sensitive;"),
            std::string::npos);

  const std::string createPage = *RavoNotesCLI::helpPage({"create"});
  const std::string create = createPage.substr(createPage.find("OPTIONS:"));
  EXPECT_LT(create.find("--if-not-exists "), create.find("--template <template>"));
  EXPECT_NE(create.find("  --template <template>   Create the note"), std::string::npos);

  EXPECT_NE(RavoNotesCLI::helpPage({"search-in"})->find("  -s, --string, --find <string>\n"), std::string::npos);
  EXPECT_EQ(RavoNotesCLI::helpPage({"tags", "rename"})->find("--title"), std::string::npos);
  EXPECT_NE(RavoNotesCLI::helpPage({"show"})->find("OVERVIEW: Print a note's metadata as one row.\n"),
            std::string::npos);
  EXPECT_EQ(RavoNotesCLI::helpPage({"nosuch"}), std::nullopt);
}

TEST(HelpPages, WrapBreaksAtBlanksAndInnerHyphens) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(RavoNotesCLI::wrapHelpText("short text"), Lines{"short text"});
  EXPECT_EQ(RavoNotesCLI::wrapHelpText(std::string(60, 'x') + " tail"), (Lines{std::string(60, 'x'), "tail"}));
  EXPECT_EQ(RavoNotesCLI::wrapHelpText("aaaa bbbb-cccc", 10), (Lines{"aaaa bbbb-", "cccc"}));
  // A hyphen not between two letters is no break point.
  EXPECT_EQ(RavoNotesCLI::wrapHelpText("aaaa bbb --cccc", 10), (Lines{"aaaa bbb", "--cccc"}));
  EXPECT_EQ(RavoNotesCLI::wrapHelpText(""), Lines{});
}

}  // namespace
}  // namespace ravo
