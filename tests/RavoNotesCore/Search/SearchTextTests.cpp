#include <gtest/gtest.h>

#include "RavoNotesCore/Search/SearchHighlight.h"
#include "RavoNotesCore/Search/SearchOffsets.h"
#include "RavoNotesCore/Search/SearchParser.h"
#include "RavoNotesCore/Search/SearchText.h"

namespace ravo {
namespace {

using SearchOffsets::SourceRange;

TEST(SearchTextTest, FoldsAsciiByLowerCasingAndOtherTextByCaseAndDiacritics) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"ABC", "abc"},
      {"Äpfel", "apfel"},
      {"123-4.5!?", "123-4.5!?"},
      {"Crème BRÛLÉE", "creme brulee"},
      {"STRASSE Straße", "strasse strasse"},
      {"e\xCC\x81", "e"},
      {"日本語", "日本語"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(SearchText::fold(c.input), c.expected);
  }
}

TEST(SearchHighlightTest, CollectsTermsPhrasesAndTagsOnceSkippingNegationsAndSpecials) {
  SearchExpr expr = SearchParser::parse("foo -bar #Work \"foo\" @today", "en_US");
  EXPECT_EQ(SearchCompiler::highlightTerms(expr), (std::vector<std::string>{"foo", "#Work"}));
  SearchExpr alternatives = SearchParser::parse("b or a -\"x\" or \"a b\" #multi  word# or b", "en_US");
  EXPECT_EQ(SearchCompiler::highlightTerms(alternatives), (std::vector<std::string>{"b", "a", "a b", "#multi word"}));
  EXPECT_TRUE(SearchCompiler::highlightTerms(SearchExpr::and_({})).empty());
}

TEST(SearchOffsetsTest, FindsFoldedTermsInUtf16Offsets) {
  struct Case {
    const char* name;
    std::vector<std::string> terms;
    std::string text;
    std::vector<SourceRange> expected;
  };
  const Case cases[] = {
      {"case and accent", {"CAFE"}, "Un café crème", {{3, 7}}},
      {"precomposed accent", {"é"}, "caf\xC3\xA9!", {{3, 4}}},
      {"decomposed accent covers the whole character", {"é"}, "cafe\xCC\x81!", {{3, 5}}},
      {"plain e finds an accented one", {"e"}, "e\xCC\x81", {{0, 2}}},
      {"overlapping terms merge", {"ca", "at"}, "cat", {{0, 3}}},
      {"touching ranges stay apart", {"ca", "t"}, "cat", {{0, 2}, {2, 3}}},
      {"overlapping occurrences of one term", {"aa"}, "aaa", {{0, 3}}},
      {"spaces only", {"   "}, "a   b", {}},
      {"no terms", {}, "abc", {}},
      {"term is trimmed", {" \u00A0cat\t"}, "a cat", {{2, 5}}},
      {"emoji before the match counts two units", {"x"}, "😀x", {{2, 3}}},
      {"flag sequence before the match", {"b"}, "🇩🇪b", {{4, 5}}},
      {"match inside CR LF text", {"b"}, "a\r\nb", {{3, 4}}},
      {"matches sorted across terms", {"d", "a"}, "a d a", {{0, 1}, {2, 3}, {4, 5}}},
      {"sharp s against ss", {"strasse"}, "Straße!", {{0, 6}}},
      {"not found", {"zz"}, "abc", {}},
      {"longer than the text", {"abcd"}, "abc", {}},
      {"CJK", {"日本"}, "こんにちは日本語", {{5, 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SearchOffsets::sourceRanges(c.terms, c.text), c.expected);
  }
}

TEST(SearchOffsetsTest, FirstMatchPrefersTheStartOfAWord) {
  struct Case {
    const char* term;
    const char* text;
    std::optional<SourceRange> expected;
  };
  const Case cases[] = {
      {"art", "Start art", SourceRange{6, 9}},
      {"art", "Start", SourceRange{2, 5}},
      {"art", "Nothing", std::nullopt},
      {"art", "art", SourceRange{0, 3}},
      {"art", "sTART-art", SourceRange{6, 9}},
      {"art", "st3art éart", SourceRange{3, 6}},  // digits and accented letters count as letters or numbers
      {"art", "😀art", SourceRange{2, 5}},
      {"x", "一x ·x", SourceRange{4, 5}},  // a CJK numeral ideograph counts as a number
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.term) + " in " + c.text);
    EXPECT_EQ(SearchOffsets::firstMatch({c.term}, c.text), c.expected);
  }
}

}  // namespace
}  // namespace ravo
