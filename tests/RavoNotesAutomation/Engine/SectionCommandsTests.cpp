#include <gtest/gtest.h>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/SectionCommands.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using SectionCommands::Hit;

TEST(SectionCommands, ByteSliceKeepsScalarsWhole) {
  const std::string text = "a\xC3\xA9z";  // a, é (two bytes), z
  struct Row {
    std::int64_t offset;
    std::optional<std::int64_t> limit;
    std::string expected;
  };
  const std::vector<Row> rows = {
      {0, std::nullopt, text},
      {2, std::nullopt, "z"},
      {0, 2, "a"},
      {1, 2, "\xC3\xA9"},
      {20, std::nullopt, ""},
      {0, 0, ""},
      {3, 100, "z"},
      {2, 1, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.offset) + "/" + (row.limit ? std::to_string(*row.limit) : "none"));
    EXPECT_EQ(SectionCommands::byteSlice(text, row.offset, row.limit), row.expected);
  }
}

TEST(SectionCommands, NonNegativeNamesTheOption) {
  EXPECT_EQ(SectionCommands::nonNegative(std::nullopt, "Limit"), std::nullopt);
  EXPECT_EQ(SectionCommands::nonNegative("0", "Limit"), 0);
  EXPECT_EQ(SectionCommands::nonNegative("+7", "Limit"), 7);
  EXPECT_EQ(testing::expectError<AutomationError>([&] { (void)SectionCommands::nonNegative("-1", "Context"); }),
            AutomationError(ErrorCode::usage, "Context must be non-negative"));
}

TEST(SectionCommands, SnippetsCountCharactersNotBytes) {
  const std::string text = "\xC3\xA9\xC3\xA9 water \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7!";  // éé water 🇫🇷!
  const std::int64_t start = 5, end = 10;                                               // "water"
  EXPECT_EQ(SectionCommands::snippet(text, start, end, 0), "water");
  EXPECT_EQ(SectionCommands::snippet(text, start, end, 2), "\xC3\xA9 water \xF0\x9F\x87\xAB\xF0\x9F\x87\xB7");
  EXPECT_EQ(SectionCommands::snippet(text, start, end, 60), text);
}

TEST(SectionCommands, FindHitsInBodyAndRecognisedText) {
  const std::string text =
      "Lead water\n# One\nWATER here\n![](Scan.png)\n## Two\nno match\n![](scan.png)\n# Three\n![](other.png)\n";
  const std::int64_t scanLink = static_cast<std::int64_t>(text.find("![](Scan.png)"));
  const std::int64_t secondLink = static_cast<std::int64_t>(text.find("![](scan.png)"));
  const std::vector<SectionCommands::AttachmentLink> links = {
      {"Scan.png", scanLink}, {"scan.png", secondLink}, {"other.png", static_cast<std::int64_t>(text.find("![](o"))}};
  const std::map<std::string, std::string> ocr = {{"scan.png", "Water tower, water"}};

  // Headings on lines 2, 5 and 8.
  const NoteSections sections(text, {{1, 2}, {2, 5}, {1, 8}});
  auto hits = SectionCommands::findHits("water", sections, ocr, links, std::nullopt, 0);
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[0].offset, 5);
  EXPECT_EQ(hits[0].section->address, "preamble");
  EXPECT_EQ(hits[1].snippet, "WATER");
  EXPECT_EQ(hits[1].section->address, "# One\npreamble");
  // The recognised text is searched once, at its first link, in match order.
  EXPECT_EQ(hits[2].offset, scanLink);
  EXPECT_EQ(hits[2].source, Hit::Source::attachment);
  EXPECT_EQ(hits[2].snippet, "Water");
  EXPECT_EQ(hits[3].offset, scanLink);
  EXPECT_EQ(hits[3].length, 5);

  // Confined to "## Two": only the second link is inside, so it is searched there.
  hits = SectionCommands::findHits("water", sections, ocr, links, SectionAddress::parse("## Two"), 0);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].offset, secondLink);
  EXPECT_EQ(hits[0].section->address, "## Two");

  EXPECT_TRUE(SectionCommands::findHits("", sections, ocr, links, std::nullopt, 120).empty());
  EXPECT_THROW((void)SectionCommands::findHits("water", sections, ocr, links, SectionAddress::parse("# Nope"), 0),
               AutomationError);
}

TEST(SectionCommands, BodyHitComesBeforeAttachmentHitAtTheSameOffset) {
  const std::string text = "![](a.png)\n";
  const std::vector<SectionCommands::AttachmentLink> links = {{"a.png", 0}};
  auto hits = SectionCommands::findHits("!", NoteSections(text, {}), {{"a.png", "wow!"}}, links, std::nullopt, 120);
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0].source, Hit::Source::body);
  EXPECT_EQ(hits[1].source, Hit::Source::attachment);
  EXPECT_EQ(hits[1].snippet, "wow!");
  EXPECT_FALSE(hits[0].section.has_value());
}

}  // namespace
TEST(SectionCommands, LimitedHitsAreTheFirstOfAllHitsAndTheCountIsTheirNumber) {
  // Body and attachment hits interleave: the limit applies to the merged order.
  std::string text;
  std::vector<SectionCommands::AttachmentLink> links;
  for (int i = 0; i < 6; ++i) {
    text += "water \u00E9\u0301 ";
    links.push_back({"p" + std::to_string(i) + ".png", static_cast<std::int64_t>(text.size())});
    text += "![](p" + std::to_string(i) + ".png)\n";
  }
  std::map<std::string, std::string> ocr;
  for (int i = 0; i < 6; i += 2) ocr["p" + std::to_string(i) + ".png"] = "Water, WATER";
  const NoteSections sections(text, {});
  const auto all = SectionCommands::findHits("water", sections, ocr, links, std::nullopt, 8);
  ASSERT_EQ(all.size(), 12u);
  EXPECT_EQ(SectionCommands::countHits("water", sections, ocr, links, std::nullopt), 12);
  for (std::int64_t limit : {0, 1, 2, 7, 12, 40}) {
    SCOPED_TRACE(limit);
    const auto limited = SectionCommands::findHits("water", sections, ocr, links, std::nullopt, 8, limit);
    const auto expected = std::vector<Hit>(all.begin(), all.begin() + std::min<std::int64_t>(limit, 12));
    EXPECT_EQ(limited, expected);
  }
}

}  // namespace ravo
