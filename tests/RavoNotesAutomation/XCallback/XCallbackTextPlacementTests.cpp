#include <gtest/gtest.h>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/XCallback/XCallbackTextPlacement.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using namespace XCallbackTextPlacement;

TEST(XCallbackTextPlacementTest, HeadingKeys) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"## Plans ##", "plans"}, {"##Plans", "plans"},   {"#   plans", "plans"},
      {"## C#", "c#"},          {"# ###", "###"},       {"# Weekly   review", "weekly review"},
      {"## A #b#", "a #b#"},    {"### PLANS", "plans"},
  };
  for (const auto& [line, key] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(headingKey(line), key);
  }
}

TEST(XCallbackTextPlacementTest, FindsTheFirstSectionOfAHeader) {
  const NoteSections sections("Title\n## Plans ##\none\n### PLANS\ntwo\n# Weekly review\n");
  EXPECT_EQ(headerSection("plans", sections), 0u);
  EXPECT_EQ(headerSection("  Weekly   review ", sections), 2u);
  EXPECT_EQ(testing::expectError<AutomationError>([&] { (void)headerSection("## Plans", sections); }),
            AutomationError(ErrorCode::usage, "Header not found: ## Plans"));
}

TEST(XCallbackTextPlacementTest, JoinsOntoTheLastLine) {
  struct Case {
    std::string text;
    std::optional<std::size_t> section;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"## A\nline one\n\n## B\n", 0, "## A\nline one!\n\n## B\n"},
      {"## A\n\n\n## B\nx", 0, std::nullopt},
      {"Title", std::nullopt, std::nullopt},
      {"Title\n", std::nullopt, std::nullopt},
      {"Title\nlast line", std::nullopt, "Title\nlast line!"},
      {"Title\r\nlast\r\n\r\n#tag\r\n", std::nullopt, "Title\r\nlast!\r\n\r\n#tag\r\n"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(joinOntoLastLine("!", row.section, NoteSections(row.text), TagPosition::bottom), row.expected);
  }
}

TEST(XCallbackTextPlacementTest, ReplacesBelowTheTitle) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"---\na: 1\n---\nTitle\nold body", "---\na: 1\n---\nTitle\nnew"},
      {"Title", "Title\nnew"},
      {"Title\r\nold", "Title\r\nnew"},
      {"Title\r\n", "Title\r\nnew"},
      {"", "new"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(replaceBelowTitle("new", text), expected);
  }
}

}  // namespace
}  // namespace ravo
