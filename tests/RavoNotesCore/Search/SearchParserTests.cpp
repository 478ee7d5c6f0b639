#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "RavoNotesCore/Search/SearchParser.h"

namespace ravo {
namespace {

using SearchParser::Token;

std::string dump(std::string_view query, std::string_view locale = "en_US") {
  return SearchParser::parse(query, locale).debugDescription();
}

TEST(SearchParserTokensTest, SplitsWordsPhrasesAndClosedTags) {
  struct Case {
    const char* input;
    std::vector<Token> expected;
  };
  const Case cases[] = {
      {"", {}},
      {"  \t\n ", {}},
      {"a  b", {Token::word("a"), Token::word("b")}},
      {"\"a b\" c", {Token::phrase("a b", false), Token::word("c")}},
      {"\"a b\"c", {Token::phrase("a b", false), Token::word("c")}},
      {"-\"x  y\"", {Token::phrase("x  y", true)}},
      {"\"\"", {Token::word("\"\"")}},
      {"\"open", {Token::word("\"open")}},
      {"\"open and", {Token::word("\"open"), Token::word("and")}},
      {"-", {Token::word("-")}},
      {"#multi word# rest", {Token::word("#multi word#"), Token::word("rest")}},
      {"#multi  word#", {Token::word("#multi  word#")}},
      {"-!#a b#", {Token::word("-!#a b#")}},
      {"#a #b", {Token::word("#a"), Token::word("#b")}},
      {"#a b#c d#", {Token::word("#a b#c d#")}},
      {"#a b#c", {Token::word("#a"), Token::word("b#c")}},
      {"#a# b#", {Token::word("#a#"), Token::word("b#")}},
      {"# a#", {Token::word("#"), Token::word("a#")}},  // "#" alone holds fewer than two characters
      {"a\u3000b\u00A0c", {Token::word("a"), Token::word("b"), Token::word("c")}},
      {"x\r\ny", {Token::word("x"), Token::word("y")}},
      // A quote with a combining mark is another character, not a quote.
      {"\"\xCC\x81"
       "a b\"",
       {Token::word("\"\xCC\x81"
                    "a"),
        Token::word("b\"")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(SearchParser::tokens(c.input), c.expected);
  }
}

TEST(SearchParserTest, ParsesQueriesToExpressions) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"", "and()"},
      {"   ", "and()"},
      {"or OR Or", "and()"},
      {"foo", "term \"foo\""},
      {"Foo bar", "and(term \"Foo\", term \"bar\")"},
      {"a or or b", "or(term \"a\", term \"b\")"},
      {"or a", "term \"a\""},
      {"a b OR c", "or(and(term \"a\", term \"b\"), term \"c\")"},
      {"-or", "not(and())"},
      {"-OR x", "and(not(and()), term \"x\")"},
      {"-foo", "not(term \"foo\")"},
      {"-", "term \"-\""},
      {"--x", "not(term \"-x\")"},
      {"-\"a b\"", "not(phrase \"a b\")"},
      {"-!#tag", "and()"},
      {"-#*/tag x", "term \"x\""},
      {"-#tag", "not(tag \"tag\" withDescendants)"},
      {"-@today", "not(special @today)"},
      {"\"\"", "term \"\"\"\""},
      {"\"open", "term \"\"open\""},
      {"\"a b\"c", "and(phrase \"a b\", term \"c\")"},
      {"#multi  word#", "tag \"multi word\" withDescendants"},
      {"#Work/Notes", "tag \"Work/Notes\" withDescendants"},
      {"#a//b", "tag \"a//b\" withDescendants"},
      {"##", "term \"##\""},
      {"#", "term \"#\""},
      {"#2024", "term \"#2024\""},
      {"#12:30", "term \"#12:30\""},
      {"#1.5", "term \"#1.5\""},
      {"#-./", "term \"#-./\""},
      {"#2024#", "tag \"2024\" withDescendants"},
      {"#2024x", "tag \"2024x\" withDescendants"},
      {"!#work", "tag \"work\" exact"},
      {"!#*/x", "term \"!#*/x\""},
      {"#*/x", "tag \"x\" subtagsOnly"},
      {"#*/", "term \"#*/\""},
      {"!#", "term \"!#\""},
      {"!x", "term \"!x\""},
      {"@Today", "special @today"},
      {"@TODAY", "special @today"},
      {"@今天", "special @today"},
      {"@unknown", "term \"@unknown\""},
      {"@", "term \"@\""},
      // NFC: a decomposed é becomes the precomposed one.
      {"cafe\xCC\x81", "term \"caf\xC3\xA9\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(dump(c.input), c.expected);
  }
  EXPECT_EQ(dump(std::string_view("a\0b", 3)), "and(term \"a\", term \"b\")");
}

TEST(SearchParserTest, IgnoresEverythingAfterTheOperandCap) {
  std::string query;
  for (int i = 0; i < 256; ++i) query += "w" + std::to_string(i) + " ";
  query += "or last";
  SearchExpr expr = SearchParser::parse(query, "en_US");
  ASSERT_EQ(expr.kind, SearchExpr::Kind::and_);
  ASSERT_EQ(expr.children.size(), 256u);
  EXPECT_EQ(expr.children.back(), SearchExpr::term("w255"));

  // Dropped words and "or" are no operands.
  std::string dropped = "-!#x or ";
  for (int i = 0; i < 256; ++i) dropped += "w ";
  dropped += "extra";
  SearchExpr second = SearchParser::parse(dropped, "en_US");
  ASSERT_EQ(second.kind, SearchExpr::Kind::and_);
  EXPECT_EQ(second.children.size(), 256u);
}

TEST(SearchParserTest, StaysLinearOnManyOpenTagWords) {
  // Each "-#ab" word could scan to the end for a closing "#"; the scan is
  // shared, so a long query of them parses at once.
  std::string query;
  for (int i = 0; i < 20000; ++i) query += "-!#ab ";
  SearchExpr expr = SearchParser::parse(query, "en_US");
  EXPECT_EQ(expr, SearchExpr::and_({}));
}

TEST(SearchParserTest, ParsesFromManyThreadsAtOnce) {
  // The keyword table and the per-locale date formats are built on first use,
  // possibly by several threads at once.
  const char* const locales[] = {"en_US", "de_DE", "fr_FR", "ja_JP"};
  const char* const queries[] = {"@date(5/1/2024)", "@date(1.5.2024)", "@date(01/05/2024)", "@date(2024/5/1)"};
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        SearchExpr expr = SearchParser::parse(queries[t % 4], locales[t % 4]);
        if (expr.kind != SearchExpr::Kind::special || expr.special.canonical() != "@date(2024-05-01)") ++failures[t];
        if (SearchParser::parse("@今天", locales[t % 4]).kind != SearchExpr::Kind::special) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace ravo
