#include <gtest/gtest.h>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/InlineScanner.h"
#include "RavoNotesCore/Text/TagScanner.h"

namespace ravo {
namespace {

using Mode = InlineScan::VisibleTextMode;

std::string visible(const std::string& line, Mode mode, bool pipesAsSpaces = false) {
  std::u32string scalars = unicode::scalars(line);
  InlineScan scan = InlineScanner::scan(scalars);
  auto tags = TagScanner::matches(scalars, scan.mask, false);
  return scan.visibleText(scalars, 0, static_cast<int>(scalars.size()), tags, pipesAsSpaces, mode);
}

TEST(VisibleTextTest, RemovesInlineSyntax) {
  struct Case {
    const char* line;
    const char* prose;
  };
  const Case cases[] = {
      {"**bold** and _it_ and ~~gone~~ and ==mark==", "bold and it and gone and mark"},
      {"snake_case_name", "snake_case_name"},
      {"a*b*c", "abc"},
      {"2 * 3 * 4", "2 * 3 * 4"},
      {"****x****", "****x****"},
      {"===x===", "===x==="},
      {"=x=", "=x="},
      {"**a*", "**a*"},
      {"==\U0001F7E2x==", "x"},
      {"==\U0001F7E2\uFE0Fx==", "x"},
      {"\U0001F7E2 x", "\U0001F7E2 x"},
      {"=\U0001F7E2x=", "=\U0001F7E2x="},
      {"`*x*`", "*x*"},
      {"\\*x\\*", "*x*"},
      {"see [the docs](abc://x) now", "see the docs now"},
      {"![alt](pic.png)", ""},
      {"[[Note|alias]]", "alias"},
      {"$a*b*c$ <https://x>", "a*b*c https://x"},
      {"go to https://x.org/a_b_c now", "go to https://x.org/a_b_c now"},
      {"[f](f.pdf) <!-- {\"a\":1} --> after", "  after"},
      {"_a_b", "_a_b"},
      {"*a **b** c*", "a b c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(visible(c.line, Mode::prose), c.prose);
  }
}

TEST(VisibleTextTest, ModesDecideTagsCommentsAndFileLinks) {
  struct Case {
    const char* line;
    const char* prose;
    const char* display;
    const char* search;
  };
  const Case cases[] = {
      {"Meeting #work/clients", "Meeting ", "Meeting #work/clients", "Meeting work/clients"},
      {"x <!-- y --> z", "x  z", "x <!-- y --> z", "x  z"},
      {"[report](r.pdf) <!-- {\"s\":1} -->", " ", "report ", " "},
      {"![a](p.png) <!-- {\"s\":1} -->", " ", " ", " "},
      {"#multi word# x", " x", "#multi word# x", "multi word x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(visible(c.line, Mode::prose), c.prose);
    EXPECT_EQ(visible(c.line, Mode::display), c.display);
    EXPECT_EQ(visible(c.line, Mode::search), c.search);
  }
}

TEST(VisibleTextTest, ClosersLookBackAtMostSixtyFourOpeners) {
  auto line = [](int openers) {
    std::string text = "**x";
    for (int i = 0; i < openers; ++i) text += " *y";
    return text + " x**";
  };
  auto expected = [](int openers, bool paired) {
    std::string text = paired ? "x" : "**x";
    for (int i = 0; i < openers; ++i) text += " *y";
    return text + (paired ? " x" : " x**");
  };
  EXPECT_EQ(visible(line(63), Mode::prose), expected(63, true));
  EXPECT_EQ(visible(line(64), Mode::prose), expected(64, false));
}

TEST(VisibleTextTest, PipesAsSpacesAndStretches) {
  EXPECT_EQ(visible("| a | b |", Mode::prose, true), "  a   b  ");
  EXPECT_EQ(visible("| `|` |", Mode::prose, true), "  |  ");
  std::u32string scalars = unicode::scalars("ab `cd` ef");
  InlineScan scan = InlineScanner::scan(scalars);
  EXPECT_EQ(scan.visibleText(scalars, 4, 10, {}, false, Mode::prose), "cd` ef");  // a span starting before is plain
  EXPECT_EQ(scan.visibleText(scalars, 3, 5, {}, false, Mode::prose), "c");
  EXPECT_EQ(scan.visibleText(scalars, 5, 5, {}, false, Mode::prose), "");
}

}  // namespace
}  // namespace ravo
