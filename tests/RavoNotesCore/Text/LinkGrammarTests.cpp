#include <gtest/gtest.h>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/LinkDestination.h"
#include "RavoNotesCore/Text/WikiLinkParser.h"

namespace ravo {
namespace {

TEST(WikiLinkParserTest, ParsesTargetsHeadingsAndAliases) {
  struct Case {
    const char* line;
    WikiLinkRef ref;
    const char* display;
    ScalarRange targetRange;
    std::optional<ScalarRange> headingRange;
    int end;
  };
  const Case cases[] = {
      {"[[Note]]", {"Note", {}, {}}, "Note", {2, 6}, {}, 8},
      {"[[ Some   Note ]]", {"Some Note", {}, {}}, "Some Note", {2, 15}, {}, 17},
      {"[[Note/Part two|see here]]", {"Note", "Part two", "see here"}, "see here", {2, 6}, ScalarRange{7, 15}, 26},
      {"[[Note/Part two]]", {"Note", "Part two", {}}, "Note/Part two", {2, 6}, ScalarRange{7, 15}, 17},
      {"[[/Part two]]", {"", "Part two", {}}, "Part two", {2, 2}, ScalarRange{3, 11}, 13},
      {"[[a/b/c]]", {"a", "b/c", {}}, "a/b/c", {2, 3}, ScalarRange{4, 7}, 9},
      {"[[a\\/b]]", {"a/b", {}, {}}, "a/b", {2, 6}, {}, 8},
      {"[[a/]]", {"a", {}, {}}, "a", {2, 3}, ScalarRange{4, 4}, 6},
      {"[[a\\|b]]", {"a", {}, "b"}, "b", {2, 3}, {}, 8},
      {"[[a|b|c]]", {"a", {}, "b|c"}, "b|c", {2, 3}, {}, 9},
      {"[[a|]]", {"a", {}, {}}, "a", {2, 3}, {}, 6},
      {"[[a\\b]]", {"a\\b", {}, {}}, "a\\b", {2, 5}, {}, 7},
      {"[[Ça va]]", {"Ça va", {}, {}}, "Ça va", {2, 7}, {}, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    auto link = WikiLinkParser::link(0, unicode::scalars(c.line));
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->ref, c.ref);
    EXPECT_EQ(link->display, c.display);
    EXPECT_EQ(link->targetRange, c.targetRange);
    EXPECT_EQ(link->headingRange, c.headingRange);
    EXPECT_EQ(link->end, c.end);
  }
  for (const char* line : {"[[]]", "[[ ]]", "[[|x]]", "[[/]]", "[[a]b]]", "[[a[b]]", "[[a", "[[a]"}) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(WikiLinkParser::link(0, unicode::scalars(line)).has_value());
  }
}

TEST(LinkDestinationTest, ScansDestinations) {
  struct Case {
    const char* rest;  // what follows "("
    std::optional<std::string> text;
    int end;
  };
  const Case cases[] = {
      {"x.png)", "x.png", 6},
      {" x.png )", "x.png", 8},
      {"<my file.png>)", "my file.png", 14},
      {"x.png 'Title')", "x.png", 14},
      {"x.png \"T\\\"x\")", "x.png", 13},
      {"x.png (T))", "x.png", 10},
      {"a(b)c)", "a(b)c", 6},
      {"x.png'T')", "x.png'T'", 9},  // a title needs a blank before it
      {"a(b)", std::nullopt, 0},
      {"<a<b>)", std::nullopt, 0},
      {")", "", 1},
      {"<>)", "", 3},
      {"a\\)b)", "a\\)b", 5},
      {"x.png 'T'", std::nullopt, 0},
      {"x.png junk)", std::nullopt, 0},
      {"x.png", std::nullopt, 0},
      {"x\u00A0)", std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    auto scanned = LinkDestination::scan(unicode::scalars(std::string("(") + c.rest), 1);
    ASSERT_EQ(scanned.has_value(), c.text.has_value());
    if (scanned) {
      EXPECT_EQ(scanned->text, *c.text);
      EXPECT_EQ(scanned->end, c.end + 1);
    }
  }
}

TEST(LinkDestinationTest, TellsRelativeReferences) {
  for (const char* yes : {"pic.png", "Files/pic.png", "../pic.png", "my%20file.pdf", "2024:notes", "abc"}) {
    SCOPED_TRACE(yes);
    EXPECT_TRUE(LinkDestination::isRelativeReference(yes));
  }
  for (const char* no : {"abc://x", "mailto:x", "#top", "/tmp/x", "?q", "", "C:x", "a+b.c-d:x"}) {
    SCOPED_TRACE(no);
    EXPECT_FALSE(LinkDestination::isRelativeReference(no));
  }
}

TEST(LinkDestinationTest, ReadsMetadataComments) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    const char* after;
    Map metadata;
  };
  const Case cases[] = {
      {" <!-- {\"a\": \"x\", \"b\": 3, \"c\": 1.5, \"d\": true, \"e\": null, \"f\": [1], \"g\": {}} -->",
       Map{{"a", "x"}, {"b", "3"}, {"c", "1.5"}, {"d", "true"}}},
      {"<!--{\"big\": 1e20, \"neg\": -2, \"w\": 3.0}-->", Map{{"big", "1e+20"}, {"neg", "-2"}, {"w", "3"}}},
      {" <!-- [1, 2] -->", Map{}},
      {" <!-- {broken -->", Map{}},
      {" <!-- {\"a\": \"x\"}", Map{}},
      {" x <!-- {\"a\": \"x\"} -->", Map{}},
      {"<!--{\"deep\": [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]], \"k\": \"v\"}-->",
       Map{{"k", "v"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    EXPECT_EQ(LinkDestination::metadata(unicode::scalars(c.after), 0), c.metadata);
  }
  EXPECT_EQ(LinkDestination::metadataCommentStart(unicode::scalars(" <!--   {"), 0), 1);
  EXPECT_EQ(LinkDestination::metadataCommentStart(unicode::scalars("<!-- note {"), 0), std::nullopt);
  EXPECT_EQ(LinkDestination::metadataCommentStart(unicode::scalars("<!--"), 0), std::nullopt);
}

TEST(LinkDestinationTest, DecodesPercentEncoding) {
  EXPECT_EQ(LinkDestination::removingPercentEncoding("my%20file.pdf"), "my file.pdf");
  EXPECT_EQ(LinkDestination::removingPercentEncoding("%C3%A9"), "é");
  EXPECT_EQ(LinkDestination::removingPercentEncoding("100%"), std::nullopt);
  EXPECT_EQ(LinkDestination::removingPercentEncoding("%zz"), std::nullopt);
  EXPECT_EQ(LinkDestination::removingPercentEncoding("%FF"), std::nullopt);
}

}  // namespace
}  // namespace ravo
