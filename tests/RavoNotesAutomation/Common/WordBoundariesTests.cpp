#include <gtest/gtest.h>

#include <string>

#include "RavoNotesAutomation/Common/WordBoundaries.h"

namespace ravo {
namespace {

struct BoundaryCase {
  const char* text;
  std::size_t position;
  bool boundary;
};

TEST(WordBoundariesTest, ClassifiesPositions) {
  const BoundaryCase cases[] = {
      {"cat concatenate", 0, true},   // start of the text
      {"cat concatenate", 3, true},   // end of a word, before a space
      {"cat concatenate", 4, true},   // start of a word
      {"cat concatenate", 7, false},  // inside "concatenate"
      {"cat concatenate", 15, true},  // end of the text
      {"cat concatenate", 99, true},  // past the end
      {"ab\ncd", 3, true},            // right after a line feed
      {"ab\r\ncd", 2, true},          // at a carriage return
      {"ab\r\ncd", 4, true},          // after CRLF
      {"ab\ncd", 4, false},           // inside "cd" on the second line
      {"a, b", 2, true},              // between punctuation and space
      {"Straße x", 3, false},         // inside a word with a two-byte letter
      {"über", 2, false},             // right after the two-byte ü
      {"foo_bar", 3, false},          // connector punctuation joins a word
      {"12.5 units", 2, false},       // inside a number
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.text) + " @" + std::to_string(row.position));
    WordBoundaries words(row.text);
    EXPECT_EQ(words.isBoundary(row.position), row.boundary);
  }
}

TEST(WordBoundariesTest, CacheFollowsTheLineOfEachPosition) {
  const std::string text = "alpha beta\ngamma delta\nepsilon";
  WordBoundaries words(text);
  EXPECT_FALSE(words.isBoundary(2));   // inside alpha
  EXPECT_TRUE(words.isBoundary(17));   // start of delta on line 2
  EXPECT_FALSE(words.isBoundary(13));  // inside gamma
  EXPECT_FALSE(words.isBoundary(25));  // inside epsilon on line 3
  EXPECT_FALSE(words.isBoundary(8));   // back to line 1, inside beta
  EXPECT_TRUE(words.isBoundary(6));    // start of beta
}

}  // namespace
}  // namespace ravo
