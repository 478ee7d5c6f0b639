#include <gtest/gtest.h>

#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo {
namespace {

using namespace NoteParser;

TEST(ParserQueriesTest, BodyStartAndLineOffsets) {
  EXPECT_EQ(bodyStartLine("Title\nbody"), 0);
  EXPECT_EQ(bodyStartLine("---\na: b\n---\nTitle"), 3);
  EXPECT_EQ(lineStartOffsets("a\nbc\n"), (std::vector<int>{0, 2, 5}));
  EXPECT_EQ(lineStartOffsets("\xEF\xBB\xBFx\ny"), (std::vector<int>{3, 5}));
}

TEST(ParserQueriesTest, TagSpansCountUTF8Bytes) {
  struct Case {
    std::string text;
    int start;
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF\xC3\xA9 #tag", 6},  // BOM (3) + é (2) + space (1)
      {"a\n#tag", 2},
      {"a\r\n#tag", 3},  // the CR counts among the bytes before the line feed
      {"😀 #tag", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<TagSpan> spans = tagSpans(c.text);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0], (TagSpan{"tag", {c.start, c.start + 4}}));
  }
  EXPECT_EQ(tagSpans("#a #a").size(), 2u);
}

TEST(ParserQueriesTest, TagOnlyLines) {
  EXPECT_EQ(tagOnlyLines("Title\n#a  #b\n#a word\n`#x` #y\n  #c  "), (std::vector<int>{1, 4}));
  EXPECT_TRUE(tagOnlyLines("no tags").empty());
}

TEST(ParserQueriesTest, HeadingsAndSections) {
  std::string text = "Title\n#\n## Two";
  EXPECT_EQ(sectionHeadings(text), (std::vector<HeadingRef>{{1, "", 2}, {2, "Two", 3}}));
  EXPECT_EQ(headings(text), (std::vector<HeadingRef>{{2, "Two", 3}}));
}

TEST(ParserQueriesTest, AttachmentsInBytesAndScalars) {
  std::string text = "é\n![a](pic.png) [f](doc%20x.pdf) <!-- {\"k\": \"v\"} -->";
  std::vector<AttachmentLink> links = attachmentLinks(text);
  EXPECT_EQ(links, (std::vector<AttachmentLink>{{"pic.png", 3}, {"doc x.pdf", 17}}));
  std::vector<AttachmentTarget> targets = attachmentLinkTargets(text);
  EXPECT_EQ(targets, (std::vector<AttachmentTarget>{{"pic.png", {8, 15}}, {"doc x.pdf", {21, 32}}}));
  std::vector<AttachmentOccurrence> occurrences = attachmentOccurrences(text);
  EXPECT_EQ(occurrences, (std::vector<AttachmentOccurrence>{{1, {5, 12}, "pic.png"}, {1, {18, 29}, "doc x.pdf"}}));
  TagsAndAttachments both = tagsAndAttachments("T #a\n![x](y.png)\nplain");
  EXPECT_EQ(both.tags, (std::vector<std::string>{"a"}));
  ASSERT_EQ(both.attachments.size(), 1u);
}

TEST(ParserQueriesTest, TableRowsAndSearchBody) {
  EXPECT_TRUE(tableRowLines("no tables here").empty());
  EXPECT_EQ(tableRowLines("T\n|a|b|\n|-|-|"), (std::vector<int>{2, 3}));
  EXPECT_EQ(searchBody("T\n\n#x y"), "T\nx y");
}

TEST(ParserQueriesTest, GroupsOccurrencesByLine) {
  std::vector<TagOccurrence> occurrences = {{0, {0, 2}, "a"}, {2, {0, 2}, "b"}, {0, {3, 5}, "c"}};
  auto byLine = tagOccurrencesByLine(occurrences);
  ASSERT_EQ(byLine.size(), 2u);
  EXPECT_EQ(byLine[0].size(), 2u);
  EXPECT_EQ(byLine[0][1].name, "c");
  EXPECT_EQ(isTagOnlyLine(5, occurrences, lines("a")), std::nullopt);
}

}  // namespace
}  // namespace ravo
