#include <gtest/gtest.h>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/InlineScanner.h"
#include "RavoNotesCore/Text/TagScanner.h"

namespace ravo {
namespace {

std::vector<TagScanner::Match> matchesIn(const std::string& line, bool inTableRow = false) {
  std::u32string scalars = unicode::scalars(line);
  InlineScan scan = InlineScanner::scan(scalars);
  return TagScanner::matches(scalars, scan.mask, inTableRow);
}

std::vector<std::string> names(const std::vector<TagScanner::Match>& matches) {
  std::vector<std::string> out;
  for (const auto& m : matches) out.push_back(m.name);
  return out;
}

TEST(TagScannerTest, FindsTags) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* line;
    Names tags;
    bool inTableRow;
  };
  const Case cases[] = {
      {"#work and #home", {"work", "home"}, false},
      {"a#b", {}, false},
      {"##b", {}, false},
      {"(#x)", {"x"}, false},
      {"#multi word# rest", {"multi word"}, false},
      {"#multi word #x", {"multi", "x"}, false},
      {"#a/b/c", {"a/b/c"}, false},
      {"#a//b/", {"a/b"}, false},
      {"#a / b", {"a"}, false},
      {"#tag:", {"tag"}, false},
      {"#tag+", {"tag"}, false},
      {"#a++", {"a"}, false},
      {"#tag.", {"tag"}, false},
      {"#ver1.2", {"ver1"}, false},
      {"#2024", {}, false},
      {"#12:30", {}, false},
      {"#1.5", {}, false},
      {"#2024/01/02", {}, false},
      {"#-", {}, false},
      {"#...", {}, false},
      {"#2024-01", {"2024-01"}, false},
      {"#2024# x", {"2024"}, false},
      {"#\uFE0F\u20E3", {}, false},
      {"`#code`", {}, false},
      {"[[#x]]", {}, false},
      {"<!-- #x -->", {}, false},
      {"![a](#x.png)", {}, false},
      {"#a|b", {"a"}, true},
      {"#a b|#", {"a"}, true},
      {"#a|b", {"a|b"}, false},
      {"#x|", {"x"}, false},
      {"#café #日本語 #emoji😀", {"café", "日本語", "emoji😀"}, false},
      {"#a\u3001b", {"a"}, false},  // ideographic comma is punctuation
      {"|#x", {"x"}, false},
      {"# heading", {}, false},
      {"#Work #work", {"Work", "work"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(names(matchesIn(c.line, c.inTableRow)), c.tags);
  }
}

TEST(TagScannerTest, GivesScalarRanges) {
  auto m = matchesIn("é #multi word# #b");
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0].range, (ScalarRange{2, 14}));
  EXPECT_EQ(m[1].range, (ScalarRange{15, 17}));
  EXPECT_EQ(TagScanner::tags("x #a y #b/c"), (std::vector<std::string>{"a", "b/c"}));
}

TEST(TagScannerTest, NormalisesPathsAndAncestors) {
  EXPECT_EQ(TagScanner::normalizedPath(std::string_view("  a   b / c ")), "a b/c");
  EXPECT_EQ(TagScanner::normalizedPath(std::string_view("//")), "");
  EXPECT_EQ(TagScanner::normalizedPath(std::string_view("Ä\u00A0\u00A0b")), "Ä b");
  EXPECT_EQ(TagScanner::ancestorPaths("a/b/c"), (std::vector<std::string>{"a", "a/b", "a/b/c"}));
  EXPECT_EQ(TagScanner::ancestorPaths("a//b"), (std::vector<std::string>{"a", "a/b"}));
  EXPECT_TRUE(TagScanner::ancestorPaths("").empty());
}

// Every level of a tag is a tag: a path deeper than the limit would make
// indexing and listing cost the square of its length, so it is no tag at all.
TEST(TagScannerTest, APathDeeperThanTheLimitIsNoTag) {
  auto path = [](std::size_t levels, const std::string& level) {
    std::string text = level;
    for (std::size_t i = 1; i < levels; ++i) text += "/" + level;
    return text;
  };
  const std::string deepest = path(TagScanner::maxDepth, "a");
  const std::string tooDeep = path(TagScanner::maxDepth + 1, "a");
  struct Case {
    std::string line;
    std::vector<std::string> tags;
  };
  const Case cases[] = {
      {"#" + deepest + " #x", {deepest, "x"}},
      {"#" + tooDeep + " #x", {"x"}},
      {"#" + path(TagScanner::maxDepth, "a b") + "#", {path(TagScanner::maxDepth, "a b")}},
      {"#" + path(TagScanner::maxDepth + 1, "a b") + "#", {}},
      {"#" + deepest + "//", {deepest}},  // empty levels are no levels
      {"#" + path(100'000, "a"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    EXPECT_EQ(names(matchesIn(c.line)), c.tags);
  }
}

TEST(TagScannerTest, StaysLinearOnManyHashes) {
  std::string line;
  for (int i = 0; i < 50000; ++i) line += "#a b ";
  EXPECT_EQ(matchesIn(line).size(), 50000u);
  std::string glued(200000, '#');
  EXPECT_TRUE(matchesIn(glued).empty());
  std::string words = "#a";
  for (int i = 0; i < 50000; ++i) words += " w#";
  EXPECT_EQ(matchesIn(words).size(), 1u);
}

}  // namespace
}  // namespace ravo
