#include <gtest/gtest.h>

#include "RavoNotesCore/Links/NoteStatistics.h"

namespace ravo {
namespace {

TEST(NoteStatisticsTest, CountsWhatAReaderSees) {
  struct Case {
    const char* text;
    NoteStatistics expected;
  };
  const Case cases[] = {
      {"", NoteStatistics::zero},
      {"\n\n  \n", NoteStatistics::zero},
      {"don't e-mail foo.bar", {3, 20, 1}},
      {"a - b", {2, 5, 1}},
      {"a  b", {2, 3, 1}},
      {"東京大学", {4, 4, 1}},
      {"abc日本", {3, 5, 1}},
      {"ひらがな and カタカナ", {9, 13, 1}},
      {"# Title\n\nBody **bold** text\n", {4, 19, 2}},
      {"[[Other note|shown]] and `code`", {3, 14, 1}},
      {"e\u0301te\u0301 2024", {2, 8, 1}},
      {"👍🏽 ok", {1, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    NoteStatistics stats = NoteStatistics::of(c.text);
    EXPECT_EQ(stats.words, c.expected.words);
    EXPECT_EQ(stats.characters, c.expected.characters);
    EXPECT_EQ(stats.paragraphs, c.expected.paragraphs);
  }
}

TEST(NoteStatisticsTest, ReadingTimeRoundsHalvesAwayFromZero) {
  struct Case {
    std::int64_t words;
    std::int64_t seconds;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {2, 1}, {115, 30}, {230, 60}, {23, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    EXPECT_EQ((NoteStatistics{c.words, 0, 0}.readingSeconds()), c.seconds);
  }
}

}  // namespace
}  // namespace ravo
