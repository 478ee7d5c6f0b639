#include <gtest/gtest.h>

#include "RavoNotesCore/Support/Strings.h"

namespace ravo {
namespace {

TEST(StringsTests, SplitKeepsEveryPieceAndJoinPutsThemBack) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> pieces;
  };
  const Case cases[] = {
      {"", {""}},         {"a", {"a"}},           {"a\nb", {"a", "b"}},
      {"a\n", {"a", ""}}, {"\n\n", {"", "", ""}}, {"a\r\nb", {"a\r", "b"}},  // only LF splits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string_view> lines = splitLines(c.text);
    EXPECT_EQ(lines, c.pieces);
    EXPECT_EQ(joined(lines, "\n"), c.text);
    const std::vector<std::string> owned(lines.begin(), lines.end());
    EXPECT_EQ(joined(owned, "\n"), c.text);
  }
}

TEST(StringsTests, JoinsWithAnySeparator) {
  const std::vector<std::string> parts = {"work", "", "ideas"};
  EXPECT_EQ(joined(parts, ", "), "work, , ideas");
  EXPECT_EQ(joined(std::span(parts).first(1), "/"), "work");
  EXPECT_EQ(joined(std::vector<std::string>{}, ", "), "");
  EXPECT_EQ(split("a/b//c", '/'), (std::vector<std::string_view>{"a", "b", "", "c"}));
}

}  // namespace
}  // namespace ravo
