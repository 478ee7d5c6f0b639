#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "RavoNotesCore/Search/SearchMatchCounter.h"

namespace ravo {
namespace {

using Needle = SearchMatchCounter::Needle;

std::int64_t countOf(const SearchExpr& query, std::string_view text) {
  std::vector<Needle> needles;
  SearchMatchCounter::collectNeedles(query, needles);
  return SearchMatchCounter::count(needles, text);
}

TEST(SearchMatchCounterTest, Counts) {
  struct Case {
    const char* name;
    SearchExpr query;
    std::string text;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"word inside longer words counts", SearchExpr::term("cat"), "Cat concatenate", 2},
      {"phrase needs boundaries", SearchExpr::phrase("cat"), "Cat concatenate", 1},
      {"sharp s in the text", SearchExpr::term("strasse"),
       "Stra\xC3\x9F"
       "e",
       1},
      {"sharp s in the needle",
       SearchExpr::term("stra\xC3\x9F"
                        "e"),
       "STRASSE", 1},
      {"overlapping hits merge", SearchExpr::and_({SearchExpr::term("new"), SearchExpr::term("news")}), "news", 1},
      {"touching hits are two", SearchExpr::term("ab"), "abab", 2},
      {"negation adds nothing", SearchExpr::and_({SearchExpr::term("a"), SearchExpr::not_(SearchExpr::term("b"))}),
       "a b", 1},
      {"diacritics stay distinct", SearchExpr::term("e"), "caf\xC3\xA9", 0},
      {"decomposed text is composed first", SearchExpr::term("caf\xC3\xA9"), "CAFE\xCC\x81", 1},
      {"phrase with white space needs no boundaries", SearchExpr::phrase("t c"), "at cat", 1},
      {"tag with descendants", SearchExpr::tag("work", TagMode::withDescendants), "x #work #work/alpha #workshop", 2},
      {"exact tag", SearchExpr::tag("work", TagMode::exact), "x #work #work/alpha #workshop", 1},
      {"subtags only is a text needle", SearchExpr::tag("work", TagMode::subtagsOnly), "x #work/alpha", 1},
      {"empty text", SearchExpr::term("a"), "", 0},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(countOf(row.query, row.text), row.expected);
  }
  EXPECT_EQ(SearchMatchCounter::count({}, "anything"), 0);
}

// ASCII text is folded byte for byte without source ranges. A trailing
// " é" sends the same text down the general path without adding a hit of an
// ASCII needle, so both paths must agree on every random text.
TEST(SearchMatchCounterTest, ASCIITextCountsAsTheGeneralPathDoes) {
  const std::string alphabet = "abAB sS_-.\n#/";
  const std::vector<SearchExpr> queries = {SearchExpr::term("ab"),
                                           SearchExpr::phrase("ab"),
                                           SearchExpr::phrase("a b"),
                                           SearchExpr::term("ss"),
                                           SearchExpr::term("\xC3\x9F"),
                                           SearchExpr::phrase("s_a"),
                                           SearchExpr::term("B.S"),
                                           SearchExpr::tag("ab", TagMode::withDescendants),
                                           SearchExpr::or_({SearchExpr::term("a"), SearchExpr::phrase("bs")})};
  std::mt19937 random(14);
  for (int round = 0; round < 400; ++round) {
    std::string text;
    const std::size_t length = random() % 40;
    for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    for (const SearchExpr& query : queries) {
      SCOPED_TRACE(text);
      EXPECT_EQ(countOf(query, text), countOf(query, text + " \xC3\xA9"));
    }
  }
}

TEST(SearchMatchCounterTest, CollectsDistinctNeedles) {
  std::vector<Needle> needles;
  SearchMatchCounter::collectNeedles(
      SearchExpr::or_({SearchExpr::term("a"), SearchExpr::and_({SearchExpr::term("a"), SearchExpr::phrase("a")}),
                       SearchExpr::not_(SearchExpr::term("z"))}),
      needles);
  ASSERT_EQ(needles.size(), 2u);
  EXPECT_EQ(needles[0], (Needle{"a", false, std::nullopt}));
  EXPECT_EQ(needles[1], (Needle{"a", true, std::nullopt}));
}

TEST(SearchMatchCounterTest, FoldMapsBytesToSourceScalars) {
  const auto folded = SearchMatchCounter::fold("A\xC3\x9F", true);
  EXPECT_EQ(folded.bytes, "ass");
  EXPECT_EQ(folded.sourceStart, (std::vector<std::int64_t>{0, 1, 1}));
  EXPECT_EQ(folded.sourceEnd, (std::vector<std::int64_t>{1, 3, 3}));
}

}  // namespace
}  // namespace ravo
