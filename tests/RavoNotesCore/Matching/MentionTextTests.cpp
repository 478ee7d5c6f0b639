#include <gtest/gtest.h>

#include "RavoNotesCore/Matching/MentionText.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/WikiLinkParser.h"

namespace ravo {
namespace {

std::string linkText(std::string_view title) {
  std::optional<std::u32string> link = plainWikiLink(title);
  return link ? unicode::fromScalars(*link) : "none";
}

TEST(MentionTextTest, PlainWikiLinkOnlyForTitlesThatReadBack) {
  struct Case {
    const char* title;
    const char* expected;
  };
  const Case cases[] = {
      {"Project plan", "[[Project plan]]"},
      {"Project/Plan", "[[Project\\/Plan]]"},
      {"a/b/c", "[[a\\/b\\/c]]"},
      {"  Plan  ", "[[  Plan  ]]"},
      {"Plan   B", "[[Plan   B]]"},
      {"Café", "[[Café]]"},
      {"a|b", "none"},
      {"a|", "none"},
      {"[x]", "none"},
      {"a]b", "none"},
      {"a[b", "none"},
      {"", "none"},
      {"   ", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(linkText(c.title), c.expected);
  }
  // The link text parses back to the title itself.
  std::u32string scalars = *plainWikiLink("Project/Plan");
  std::optional<WikiLinkParser::Link> link = WikiLinkParser::link(0, scalars);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->ref.target, "Project/Plan");
}

std::string repeat(std::string_view piece, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(MentionTextTest, SnippetWindowsLongTextsAroundTheFirstMatch) {
  const std::string ellipsis = "\u2026";
  struct Case {
    const char* name;
    std::string text;
    std::string term;
    std::string expected;
  };
  const std::string text120 = repeat("x", 117) + "   ";
  const std::string text121 = repeat("ab ", 40) + "c";
  const std::string text300 = repeat("0123456789", 30);
  const std::string match10 = repeat("x", 10) + "Needle" + repeat("y", 284);
  const std::string noSpace200 = repeat("a", 100) + "NEEDLE" + repeat("b", 94);
  const std::string spaced = repeat("w", 50) + " word " + repeat("z", 30) + " needle" + repeat("q", 113);
  const std::string nearEnd = repeat("word ", 60) + "needle end";
  const Case cases[] = {
      {"120 characters come back unchanged", text120, "", text120},
      {"120 multi-byte characters too", repeat("é", 120), "x", repeat("é", 120)},
      {"121 characters with an empty term", text121, "", repeat("ab ", 39) + "ab" + ellipsis},
      {"match near the start", match10, "needle", match10.substr(0, 120) + ellipsis},
      {"no whitespace before the match", noSpace200, "needle", ellipsis + noSpace200.substr(100)},
      {"window moves to whitespace", spaced, "needle", ellipsis + spaced.substr(51, 119) + ellipsis},
      {"term not found is like an empty term", text300, "zzz", text300.substr(0, 120) + ellipsis},
      {"decomposed accent finds composed", repeat("a", 100) + "caf\u00E9" + repeat("b", 100), "CAFE\u0301",
       ellipsis + "caf\u00E9" + repeat("b", 100)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mentionSnippet(c.text, c.term), c.expected);
  }
  // Near the end: the window starts at n - 120 or later, so nothing is cut at the end.
  std::string snippet = mentionSnippet(nearEnd, "needle");
  EXPECT_EQ(snippet.substr(0, ellipsis.size()), ellipsis);
  EXPECT_EQ(snippet.substr(snippet.size() - 10), "needle end");
}

TEST(MentionTextTest, SnippetCountsCharactersNotBytesOrScalars) {
  // 130 flag characters (two scalars, eight bytes each) and a match in the middle.
  const std::string flag = "\U0001F1E9\U0001F1EA";
  std::string text = repeat(flag, 60) + " x " + repeat(flag, 67);
  ASSERT_EQ(unicode::graphemeCount(text), 130u);
  std::string snippet = mentionSnippet(text, "x");
  // Window starts at min(10, 61 - 40) = 10, moves to the space at 60.
  EXPECT_EQ(snippet, "\u2026" + std::string("x ") + repeat(flag, 67));
}

TEST(MentionTextTest, MentionWordScalarsIncludeMarksButNotPunctuation) {
  for (char32_t c : {U'a', U'Z', U'7', U'\u00E9', U'\u0436', U'\u4E2D', U'\u00BD', U'\u216B', U'\u0301'}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    EXPECT_TRUE(isMentionWordScalar(c));
  }
  for (char32_t c : {U'_', U'-', U'\'', U' ', U'#', U'\U0001F600'}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c));
    EXPECT_FALSE(isMentionWordScalar(c));
  }
}

}  // namespace
}  // namespace ravo
