#include <gtest/gtest.h>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/PipeTable.h"

namespace ravo {
namespace {

using namespace NoteParser;

TEST(LineMarkersTest, SplitsLines) {
  struct Case {
    std::string text;
    std::vector<std::u32string> lines;
  };
  const Case cases[] = {
      {"", {U""}},
      {"a\n", {U"a", U""}},
      {"a\r\nb", {U"a", U"b"}},
      {"a\rb", {U"a\rb"}},
      {"a\r\r\nb\r", {U"a\r", U"b"}},
      {"\xEF\xBB\xBF"
       "a\xEF\xBB\xBF",
       {U"a\uFEFF"}},
      {"é\n😀", {U"é", U"😀"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lines(c.text), c.lines);
  }
}

TEST(LineMarkersTest, FindsFrontMatter) {
  EXPECT_EQ(frontMatterLineCount(lines("---\nkey: v\n---\nTitle")), 3);
  EXPECT_EQ(frontMatterLineCount(lines("---\nno end")), std::nullopt);
  EXPECT_EQ(frontMatterLineCount(lines("---")), std::nullopt);
  EXPECT_EQ(frontMatterLineCount(lines(" --- \n---")), 2);
  EXPECT_EQ(frontMatterLineCount(lines("a\n---\n---")), std::nullopt);
}

TEST(LineMarkersTest, ReadsMarkers) {
  auto s = [](const char32_t* text) { return std::u32string(text); };
  auto end = [](const std::u32string& line) { return static_cast<int>(line.size()); };
  std::u32string quoted = s(U" > >  x");
  EXPECT_EQ(quotePrefix(quoted), std::make_pair(2, 5));
  EXPECT_EQ(quotePrefix(s(U"x")), std::make_pair(0, 0));
  EXPECT_EQ(stripQuotePrefix(1, quoted), 3);
  EXPECT_EQ(stripQuotePrefix(3, quoted), std::nullopt);
  EXPECT_EQ(stripQuotePrefix(0, quoted), 0);

  std::u32string bullet = s(U"-  [x] done");
  EXPECT_EQ(bulletMarkerEnd(bullet, 0, end(bullet)), 3);
  EXPECT_EQ(todoCheckbox(bullet, 3, end(bullet)), std::make_pair(TodoMark::done, 7));
  EXPECT_EQ(bulletMarkerEnd(s(U"-x"), 0, 2), std::nullopt);
  EXPECT_EQ(bulletMarkerEnd(s(U"-"), 0, 1), 1);
  EXPECT_EQ(todoCheckbox(s(U"[x]word"), 0, 7), std::make_pair(TodoMark::none, 0));
  EXPECT_EQ(todoCheckbox(s(U"[ ]"), 0, 3), std::make_pair(TodoMark::open, 3));
  EXPECT_EQ(todoCheckbox(s(U"[X] a"), 0, 5), std::make_pair(TodoMark::done, 4));

  EXPECT_EQ(orderedMarkerEnd(s(U"12. a"), 0, 5), 4);
  EXPECT_EQ(orderedMarkerEnd(s(U"1)"), 0, 2), 2);
  EXPECT_EQ(orderedMarkerEnd(s(U"123456789. a"), 0, 12), 11);
  EXPECT_EQ(orderedMarkerEnd(s(U"1234567890. a"), 0, 13), std::nullopt);
  EXPECT_EQ(orderedMarkerEnd(s(U"1.a"), 0, 3), std::nullopt);

  EXPECT_EQ(calloutMarkerEnd(s(U"[!note]  x"), 0, 10), 9);
  EXPECT_EQ(calloutMarkerEnd(s(U"[!]"), 0, 3), 0);
  EXPECT_EQ(calloutMarkerEnd(s(U"[!a1]"), 0, 5), 0);

  EXPECT_TRUE(isThematicBreak(s(U"* * *"), 0, 5));
  EXPECT_TRUE(isThematicBreak(s(U"___"), 0, 3));
  EXPECT_FALSE(isThematicBreak(s(U"--"), 0, 2));
  EXPECT_FALSE(isThematicBreak(s(U"-*-"), 0, 3));

  EXPECT_EQ(columnWidth(s(U"\ta\t"), 0, 3), 9);
  EXPECT_EQ(trimmedEnd(s(U"a \u3000")), 1);
  EXPECT_TRUE(lineEquals(s(U"  $$\t"), U"$$"));
  EXPECT_TRUE(isClosingFenceRun(s(U"  ~~~~~ "), 0, U'~', 4));
  EXPECT_FALSE(isClosingFenceRun(s(U"~~~"), 0, U'~', 4));
  EXPECT_FALSE(isClosingFenceRun(s(U"~~~~ x"), 0, U'~', 4));
}

TEST(LineMarkersTest, ReadsAtxHeadings) {
  struct Case {
    std::u32string line;
    std::optional<AtxHeading> heading;
  };
  const Case cases[] = {
      {U"# word #", AtxHeading{1, 2, 6}}, {U"# word#", AtxHeading{1, 2, 7}},     {U"#", AtxHeading{1, 1, 1}},
      {U"## ##", AtxHeading{2, 3, 3}},    {U"###### six", AtxHeading{6, 7, 10}}, {U"####### seven", std::nullopt},
      {U"#word", std::nullopt},           {U"#\tx  ###", AtxHeading{1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    EXPECT_EQ(atxHeading(c.line, 0, trimmedEnd(c.line)), c.heading);
  }
}

TEST(LineMarkersTest, ShapesLines) {
  struct Case {
    std::u32string line;
    LineShape shape;
  };
  const Case cases[] = {
      {U"# Head", {2, 6, 1, TodoMark::none, false}},
      {U"> # Quoted", {4, 10, 0, TodoMark::none, false}},
      {U"    # Indented", {6, 14, 0, TodoMark::none, false}},
      {U"- [ ] task", {6, 10, 0, TodoMark::open, false}},
      {U"* [x] done", {6, 10, 0, TodoMark::done, false}},
      {U"1. [ ] no", {3, 9, 0, TodoMark::none, false}},
      {U"- [ ]", {5, 5, 0, TodoMark::open, false}},
      {U"- [x]word", {2, 9, 0, TodoMark::none, false}},
      {U"> [!note] text", {10, 14, 0, TodoMark::none, false}},
      {U"---", {3, 3, 0, TodoMark::none, false}},
      {U"  plain  ", {2, 7, 0, TodoMark::none, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    EXPECT_EQ(lineShape(c.line), c.shape);
  }
}

TEST(LineMarkersTest, OpensAndClosesFences) {
  auto opening = codeFenceOpening(U"- [ ] ```swift");
  ASSERT_TRUE(opening.has_value());
  EXPECT_EQ(*opening, (FenceOpening{U'`', 3, 0, 2, true, TodoMark::open}));
  EXPECT_FALSE(codeFenceOpening(U"``` a`b").has_value());
  EXPECT_FALSE(codeFenceOpening(U"``").has_value());
  EXPECT_TRUE(codeFenceOpening(U"~~~ a`b").has_value());
  auto tilde = codeFenceOpening(U"> ~~~~");
  ASSERT_TRUE(tilde.has_value());
  EXPECT_EQ(tilde->quoteDepth, 1);
  EXPECT_EQ(closesFence(U"> ~~~~~", *tilde).kind, FenceLine::Kind::closed);
  EXPECT_EQ(closesFence(U"> ~~~", *tilde).kind, FenceLine::Kind::content);
  EXPECT_EQ(closesFence(U"> ````", *tilde).kind, FenceLine::Kind::content);
  EXPECT_EQ(closesFence(U"outside", *tilde).kind, FenceLine::Kind::ended);
  FenceLine left = closesFence(U"text", *opening);
  EXPECT_EQ(left, (FenceLine{FenceLine::Kind::ended, 0, true}));
  EXPECT_EQ(closesFence(U"  code", *opening), (FenceLine{FenceLine::Kind::content, 0, false}));
  EXPECT_EQ(closesFence(U"", *opening).kind, FenceLine::Kind::content);
}

TEST(PipeTableTest, RecognisesRows) {
  auto row = PipeTable::row(U"| a | b |  ");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(*row, (PipeTable::Row{0, 0, false, 0, 9}));
  auto quoted = PipeTable::row(U"> - | a |");
  ASSERT_TRUE(quoted.has_value());
  EXPECT_EQ(quoted->quoteDepth, 1);
  EXPECT_TRUE(quoted->isListItem);
  EXPECT_EQ(quoted->indent, 2);
  EXPECT_EQ(PipeTable::row(U"\t| a |")->indent, 4);
  for (const char32_t* none : {U"a | b |", U"| a", U"|", U""}) {
    EXPECT_FALSE(PipeTable::row(none).has_value());
  }
}

TEST(PipeTableTest, FindsBordersAndDelimiterCells) {
  std::u32string line = U"| a `|` b |";
  EXPECT_EQ(PipeTable::pipePositions(line, 0, 11), (std::vector<int>{0, 10}));
  EXPECT_EQ(PipeTable::pipePositions(U"| a | b", 0, 7), std::nullopt);
  struct Case {
    std::u32string line;
    int cells;
  };
  const Case cases[] = {
      {U"|---|", 1},  {U"| :--- | ---: | :-: |", 3},
      {U"| - |", 1},  {U"|:|", -1},
      {U"||", -1},    {U"| -- x |", -1},
      {U"|--- |", 1}, {U"|-:-|", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    auto row = PipeTable::row(c.line);
    int openPipe = row ? row->openPipe : 0;
    int end = row ? row->end : static_cast<int>(c.line.size());
    EXPECT_EQ(PipeTable::delimiterCellCount(c.line, openPipe, end), c.cells);
  }
}

}  // namespace
}  // namespace ravo
