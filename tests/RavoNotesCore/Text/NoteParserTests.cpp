#include <gtest/gtest.h>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo {
namespace {

using NoteParser::Builder;

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

TEST(NoteParserTest, EmptyTextIsAnEmptyNote) {
  NoteMetadata m = NoteParser::metadata("");
  EXPECT_EQ(m.title, "");
  EXPECT_EQ(m.subtitle, "");
  EXPECT_TRUE(m.tags.empty());
  EXPECT_TRUE(m.isEmpty);
}

TEST(NoteParserTest, TitlesAndSubtitles) {
  struct Case {
    std::string text;
    std::string title;
    std::string subtitle;
  };
  const Case cases[] = {
      {"---\nkey: v\n---\nTitle\nbody", "Title", "body"},
      {"---\nno end\n", "", "no end"},
      {"\xEF\xBB\xBFTitle", "Title", ""},
      {"a\r\nb\rc", "a", "b c"},
      {"# word #\nrest", "word", "rest"},
      {"# word#", "word#", ""},
      {"> # quoted\n    # indented", "quoted", "indented"},
      {"Meeting #work\nmore #work text", "Meeting #work", "more text"},
      {"Title <!-- c -->\nx <!-- c --> y", "Title <!-- c -->", "x y"},
      {"**Bold** [[Note|alias]]\n- [ ] task", "Bold alias", "task"},
      {"```\ncode  line\n```", "", "code line"},
      {"T\n$$\nx^2\n$$", "T", "x^2"},
      {"T\n$$\na\n$$\n$$\nb", "T", "a $$ b"},
      {"T\n| a | b |\n|:--|--|\n| 1 | 2 |", "T", "a b 1 2"},
      {"  Title with  spaces  ", "Title with  spaces", ""},
      {"T\n\n\n  \nsecond", "T", "second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NoteMetadata m = NoteParser::metadata(c.text);
    EXPECT_EQ(m.title, c.title);
    EXPECT_EQ(m.subtitle, c.subtitle);
  }
}

TEST(NoteParserTest, LimitsTitleAndSubtitleInCharacters) {
  std::string longLine = repeat("e\u0301", 600);  // 600 characters, 1200 scalars
  NoteMetadata m = NoteParser::metadata(longLine);
  EXPECT_EQ(m.title, repeat("e\u0301", 500));
  std::string body = "T\n" + repeat("abcd ", 70) + "\nlater";
  NoteMetadata s = NoteParser::metadata(body);
  EXPECT_EQ(s.subtitle, repeat("abcd ", 60).substr(0, 299));  // cut at 300, trailing space removed
  EXPECT_EQ(s.subtitle.find("later"), std::string::npos);
}

TEST(NoteParserTest, CountsSubtitleCharactersAcrossPieces) {
  // A piece that starts with a combining mark joins the space before it: 298
  // letters, the space with the mark, and 'b' make exactly 300 characters.
  std::string text = "T\n" + std::string(298, 'a') + "\n\u0301b\nlater";
  Builder b = Builder::parse(text);
  EXPECT_TRUE(b.previewFull);
  EXPECT_EQ(b.metadata().subtitle, std::string(298, 'a') + " \u0301b");
  // One more letter makes 301: the cut keeps 300 and drops the trailing space.
  Builder over = Builder::parse("T\n" + std::string(299, 'a') + "\nbc");
  EXPECT_EQ(over.metadata().subtitle, std::string(299, 'a'));
  std::string emoji = "T\n" + repeat("👍🏽", 301);
  EXPECT_EQ(Builder::parse(emoji).metadata().subtitle, repeat("👍🏽", 300));
}

TEST(NoteParserTest, HeadingsTodosAndCode) {
  std::string text =
      "Title\n"
      "#\n"
      "## Section two ##\n"
      "- [ ] open\n"
      "- [x] done\n"
      "* [X] done too\n"
      "1. [ ] not a todo\n"
      "- [ ]\n"
      "- [x]glued\n"
      "- [ ] ```\n"
      "code\n"
      "```\n"
      "`inline`\n";
  Builder b = Builder::parse(text);
  NoteMetadata m = b.metadata();
  EXPECT_EQ(m.headings, (std::vector<HeadingRef>{{2, "Section two", 3}}));
  EXPECT_EQ(b.emptyHeadingLevels, (std::vector<int>{1}));
  EXPECT_EQ(b.emptyHeadingLines, (std::vector<int>{2}));
  EXPECT_EQ(m.openTodos, 3);
  EXPECT_EQ(m.doneTodos, 2);
  EXPECT_EQ(b.todoLines.back(), (NoteParser::TodoLine{10, false}));
  EXPECT_TRUE(m.hasCode);
  EXPECT_TRUE(m.hasInlineCode);
}

TEST(NoteParserTest, FencesCloseOnlyWithTheirOwnRun) {
  Builder tilde = Builder::parse("T\n~~~~\n~~~\n```\nstill code\n~~~~~\n#tag", true);
  EXPECT_EQ(tilde.tags, (std::vector<std::string>{"tag"}));
  EXPECT_EQ(tilde.searchLines, (std::vector<std::string>{"T", "~~~", "```", "still code", "tag"}));

  Builder noFence = Builder::parse("T\n``` a`b\n#tag");
  EXPECT_FALSE(noFence.hasCode);
  EXPECT_EQ(noFence.tags, (std::vector<std::string>{"tag"}));

  // Leaving the list item ends the fence; the later fence line closes it
  // instead of opening a new fence that would run to the end.
  Builder list = Builder::parse("T\n- ```\n  code\nplain #a\n```\n#b");
  EXPECT_EQ(list.tags, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(list.subtitle, "code plain");
}

TEST(NoteParserTest, CommentsSpanLinesOnlyWhenClosedLater) {
  Builder closed = Builder::parse("T\nx <!-- a\n#hidden [[Link]]\nb --> #seen\nafter");
  EXPECT_EQ(closed.tags, (std::vector<std::string>{"seen"}));
  EXPECT_TRUE(closed.wikiLinks.empty());
  EXPECT_EQ(closed.subtitle, "x after");

  Builder open = Builder::parse("T\nx <!-- a\n#visible");
  EXPECT_EQ(open.tags, (std::vector<std::string>{"visible"}));

  // A filter that rejects a line holding "<!--" still scans it.
  Builder filtered = Builder::parse("T\n<!--\n#hidden\n-->\n#x", false, false,
                                    [](std::u32string_view line) { return line.find(U'#') != std::u32string::npos; });
  EXPECT_EQ(filtered.tags, (std::vector<std::string>{"x"}));
}

TEST(NoteParserTest, TablesAndTableRows) {
  Builder b = Builder::parse("T\n| h1 | h2 |\n| :-- | --: |\n| #a | b |\nafter");
  EXPECT_EQ(b.tableRowLines, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(b.tags, (std::vector<std::string>{"a"}));
  EXPECT_EQ(b.subtitle, "h1 h2 b after");

  Builder mismatch = Builder::parse("T\n| a | b |\n| --- |\n| 1 | 2 |");
  EXPECT_TRUE(mismatch.tableRowLines.empty());
}

TEST(NoteParserTest, TagsWikiLinksAndAttachments) {
  Builder b = Builder::parse(
      "Title #Work\n"
      "#work #home/garden [[Other/Part|see]]\n"
      "![pic](a.png) [doc](a.png) [f](b%20c.pdf) <!-- {\"size\": 3} -->\n",
      false, true);
  NoteMetadata m = b.metadata();
  EXPECT_EQ(m.tags, (std::vector<std::string>{"Work", "home/garden"}));
  EXPECT_EQ(b.tagOccurrences.size(), 3u);
  EXPECT_EQ(m.wikiLinks, (std::vector<WikiLinkRef>{{"Other", "Part", "see"}}));
  ASSERT_EQ(b.wikiLinkOccurrences.size(), 1u);
  EXPECT_EQ(b.wikiLinkOccurrences[0].line, 1);
  EXPECT_EQ(m.attachments, (std::vector<AttachmentRef>{{"a.png", true, {}}, {"b c.pdf", false, {{"size", "3"}}}}));
  EXPECT_EQ(b.attachmentOccurrences.size(), 2u);
  ASSERT_EQ(b.proseLines.size(), 4u);
  EXPECT_EQ(b.proseLines[1].visibleText, "see");
  EXPECT_TRUE(b.proseLines[1].blocked[0]);
  EXPECT_EQ(b.proseLines[2].visibleText, "doc");
}

TEST(NoteParserTest, SearchLinesUseSearchMode) {
  EXPECT_EQ(NoteParser::searchBody("---\ntags: x\n---\nTitle #a\nsee #b/c and `code`\n\n$$\nm\n$$"),
            "tags: x\nTitle a\nsee b/c and code\nm");
}

TEST(NoteParserTest, HandlesHugeAndHostileTexts) {
  // Deep quotes, long lines and many lines: linear, no recursion.
  std::string deep = std::string(500000, '>') + " #tag\n";
  EXPECT_EQ(NoteParser::metadata(deep).tags, (std::vector<std::string>{"tag"}));
  std::string ticks = "T\n" + std::string(1 << 19, '`');
  EXPECT_TRUE(NoteParser::metadata(ticks).hasCode);
  std::string brackets = "T\n" + std::string(1 << 19, '[') + std::string(1 << 19, ']');
  (void)NoteParser::metadata(brackets);
  std::string big;
  while (big.size() < 2u << 20) big += "- [ ] item with #tag and [[Link]] and `code` and **bold**\n";
  NoteMetadata m = NoteParser::metadata(big);
  EXPECT_EQ(m.tags, (std::vector<std::string>{"tag"}));
  EXPECT_GT(m.openTodos, 30000);
}

}  // namespace
}  // namespace ravo
