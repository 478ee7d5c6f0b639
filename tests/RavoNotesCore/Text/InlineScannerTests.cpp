#include <gtest/gtest.h>

#include <sstream>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/InlineScanner.h"

namespace ravo {
namespace {

// A compact, canonical form of a scan's spans for table comparisons.
std::string dump(const InlineScan& scan) {
  std::ostringstream out;
  for (const InlineSpan& span : scan.spans) {
    if (out.tellp() > 0) out << ' ';
    switch (span.kind) {
      case InlineSpan::Kind::code:
        out << "code" << span.range << '[' << span.content << ']';
        break;
      case InlineSpan::Kind::math:
        out << "math" << span.range << '[' << span.content << ']';
        break;
      case InlineSpan::Kind::comment:
        out << (span.isAttachmentMetadata ? "meta" : "comment") << span.range;
        break;
      case InlineSpan::Kind::autolink:
        out << "autolink" << span.range << '[' << span.content << ']';
        break;
      case InlineSpan::Kind::wikiLink:
        out << "wiki" << span.range << '(' << span.display << ')';
        break;
      case InlineSpan::Kind::linkOpen:
        out << "open" << span.range;
        if (span.dropUntil) out << (span.isFile ? "file" : "drop") << *span.dropUntil;
        break;
      case InlineSpan::Kind::escape:
        out << "esc" << span.range;
        break;
      case InlineSpan::Kind::url:
        out << "url" << span.range;
        break;
      case InlineSpan::Kind::linkClose:
        out << "close" << span.range;
        break;
    }
  }
  return out.str();
}

std::string maskString(const InlineScan& scan) {
  std::string out;
  for (bool b : scan.mask) out.push_back(b ? 'x' : '.');
  return out;
}

InlineScan scanText(const std::string& text, bool startsInComment = false, bool mayContinue = false) {
  return InlineScanner::scan(unicode::scalars(text), startsInComment, mayContinue);
}

TEST(InlineScannerTest, FindsSpans) {
  struct Case {
    const char* line;
    const char* spans;
  };
  const Case cases[] = {
      {"``a``", "code0..<5[2..<3]"},
      {"`a``", ""},
      {"`a` and `b`", "code0..<3[1..<2] code8..<11[9..<10]"},
      {"```a`b```", "code0..<9[3..<6]"},
      {"$x$", "math0..<3[1..<2]"},
      {"$ x$", ""},
      {"$x $", ""},
      {"$5 and $6", ""},
      {"$x$5", ""},
      {"$$a$$", "math0..<5[2..<3]"},
      {"$$$$ and $$b$$", ""},
      {"a $b$ $c$", "math2..<5[3..<4] math6..<9[7..<8]"},
      {"<!-- a -->b", "comment0..<10"},
      {"<!-->x", ""},
      {"<ab:c>", "autolink0..<6[1..<5]"},
      {"<a:b>", ""},
      {"<1a:b>", ""},
      {"<ab:c d>", ""},
      {"see abc://x/a_(b).", "url4..<17"},
      {"(abc://x/a)", "url1..<10"},
      {"x abc://", "url2..<8"},
      {"1+abc://x", "url2..<9"},
      {"\\*", "esc0..<2"},
      {"\\a", ""},
      {"[text](abc://x)", "open0..<1 close5..<15"},
      {"![alt](pic.png)", "open0..<2drop15 close5..<15"},
      {"![[Note]]", "wiki1..<9(Note)"},
      {"[a [b](c) d](e)", "open3..<4 close5..<9"},
      {"[x]", ""},
      {"[x] (y)", ""},
      {"[report](report.pdf)", "open0..<1 close7..<20"},
      {"[r](a.pdf) <!-- {\"s\":1} -->", "open0..<1file10 close2..<10 meta11..<27"},
      {"[r](a.pdf) <!-- note -->", "open0..<1 close2..<10 comment11..<24"},
      {"![a](#x.png)", "open0..<2drop12 close3..<12"},
      {"[[a]] `b`", "wiki0..<5(a) code6..<9[7..<8]"},
      {"`[[a]]`", "code0..<7[1..<6]"},
      {"[a](<my file.png> \"t\")", "open0..<1 close2..<22"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(dump(scanText(c.line)), c.spans);
  }
}

TEST(InlineScannerTest, MasksLinksButNotTheirText) {
  EXPECT_EQ(maskString(scanText("[text](abc://x)")), "x....xxxxxxxxxx");
  EXPECT_EQ(maskString(scanText("![alt](pic.png)")), "xxxxxxxxxxxxxxx");
  EXPECT_EQ(maskString(scanText("a `b` c")), "..xxx..");
}

TEST(InlineScannerTest, TracksCommentsAcrossLines) {
  InlineScan open = scanText("x <!-- a", false, true);
  EXPECT_EQ(dump(open), "comment2..<8");
  EXPECT_TRUE(open.endsInComment);
  InlineScan closed = scanText("x <!-- a", false, false);
  EXPECT_EQ(dump(closed), "");
  EXPECT_FALSE(closed.endsInComment);

  InlineScan second = scanText("<!-- a --> x <!-- b", false, true);
  EXPECT_EQ(dump(second), "comment0..<10 comment13..<19");
  EXPECT_TRUE(second.endsInComment);
  EXPECT_EQ(dump(scanText("<!-- a <!-- b", false, false)), "");

  InlineScan whole = scanText("all comment", true, false);
  EXPECT_EQ(dump(whole), "comment0..<11");
  EXPECT_TRUE(whole.endsInComment);
  InlineScan resumed = scanText("abcd--> `x`", true, false);
  EXPECT_EQ(dump(resumed), "comment0..<7 code8..<11[9..<10]");
  EXPECT_FALSE(resumed.endsInComment);
}

TEST(InlineScannerTest, ReadsAttachments) {
  InlineScan scan = scanText(
      "see ![a](pic%20one.png) and [report](my%20report.pdf) <!-- {\"size\": 3, \"ok\": true, "
      "\"r\": 1.5, \"n\": null, \"list\": [1]} -->");
  ASSERT_EQ(scan.attachments.size(), 2u);
  EXPECT_EQ(scan.attachments[0], (AttachmentRef{"pic one.png", true, {}}));
  EXPECT_EQ(scan.attachments[1],
            (AttachmentRef{"my report.pdf", false, {{"size", "3"}, {"ok", "true"}, {"r", "1.5"}}}));
  EXPECT_EQ(scan.attachmentStarts, (std::vector<int>{4, 28}));
  EXPECT_EQ(scan.attachmentDestinations, (std::vector<ScalarRange>{{9, 22}, {37, 52}}));

  InlineScan bad = scanText("![a](100%.png) [b](x.pdf)<!--{broken-->");
  ASSERT_EQ(bad.attachments.size(), 2u);
  EXPECT_EQ(bad.attachments[0].filename, "100%.png");
  EXPECT_TRUE(bad.attachments[1].metadata.empty());
  EXPECT_FALSE(bad.attachments[1].isImage);

  InlineScan url = scanText("![a](https://x/pic.png)");
  EXPECT_TRUE(url.attachments.empty());
}

TEST(InlineScannerTest, CountsPositionsInScalars) {
  // Multi-byte scalars before a construct: positions count scalars, not bytes.
  InlineScan scan = scanText("é😀 `x` [[Ñote]]");
  EXPECT_EQ(dump(scan), "code3..<6[4..<5] wiki7..<15(Ñote)");
  EXPECT_TRUE(scan.hasInlineCode);
  ASSERT_EQ(scan.wikiLinks.size(), 1u);
  EXPECT_EQ(scan.wikiLinkSpans[0].targetRange, (ScalarRange{9, 13}));
}

TEST(InlineScannerTest, StaysLinearOnHostileLines) {
  // Each of these would take minutes if any search restarted per opener.
  const int n = 100000;
  auto repeat = [](const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::string lines[] = {
      std::string(n, '`'),
      std::string(n, '['),
      std::string(n, ']'),
      repeat("[](", n / 3),
      repeat("[](x (", n / 6),
      repeat("[](x  ", n / 6) + std::string(n, ' '),
      repeat("![](a)<!--", n / 10),
      repeat("![", n / 2) + repeat("](x)", n / 4),
      repeat("[![", n / 3) + repeat("[a](b)", n / 6),
      repeat("`` `", n / 4),
      repeat("$a ", n / 3),
      repeat("<!--", n / 4),
      repeat("<ab:", n / 4),
      repeat("a://", n / 4),
      repeat("[[a", n / 3),
      repeat("[](\\(", n / 5),
      repeat("*_", n / 2),
  };
  for (const std::string& line : lines) {
    SCOPED_TRACE(line.substr(0, 12));
    std::u32string scalars = unicode::scalars(line);
    InlineScan scan = InlineScanner::scan(scalars, false, true);
    EXPECT_EQ(scan.mask.size(), scalars.size());
    std::vector<TagScanner::Match> none;
    (void)scan.visibleScalars(scalars, 0, static_cast<int>(scalars.size()), none, false,
                              InlineScan::VisibleTextMode::prose);
  }
}

}  // namespace
}  // namespace ravo
