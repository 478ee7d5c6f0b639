#include <gtest/gtest.h>

#include <string>

#include "RavoNotesAutomation/Engine/FindMatches.h"

namespace ravo {
namespace {

using Ranges = std::vector<ByteRange>;

std::string describe(const Ranges& ranges) {
  std::string out;
  for (const auto& r : ranges) out += "[" + std::to_string(r.start) + "," + std::to_string(r.end) + ")";
  return out;
}

struct MatchCase {
  const char* name;
  std::string query;
  std::string text;
  MatchOptions options;
  Ranges expected;
};

TEST(FindMatchesTest, Table) {
  const MatchCase cases[] = {
      {"empty query", "", "abc", {}, {}},
      {"simple", "b", "abcb", {}, {{1, 2}, {3, 4}}},
      {"overlapping occurrences give the first", "aa", "aaa", {}, {{0, 2}}},
      {"four letters, two matches", "aa", "aaaa", {}, {{0, 2}, {2, 4}}},
      {"limit", "a", "aaaa", {.limit = 2}, {{0, 1}, {1, 2}}},
      {"limit zero", "a", "aaaa", {.limit = 0}, {}},
      {"case sensitive by default", "A", "aA", {}, {{1, 2}}},
      {"case insensitive", "A", "aA", {.caseInsensitive = true}, {{0, 1}, {1, 2}}},
      {"full case folding", "strasse", "Die STRASSE und Straße", {.caseInsensitive = true}, {{4, 11}, {16, 23}}},
      {"folded expansion is not split", "s", "ß", {.caseInsensitive = true}, {}},
      {"precomposed query finds decomposed text", "\xC3\xA9", "e\xCC\x81t\xC3\xA9", {}, {{0, 3}, {4, 6}}},
      {"decomposed query finds precomposed text", "e\xCC\x81", "caf\xC3\xA9", {}, {{3, 5}}},
      {"base letter does not match inside a composed letter", "e", "\xC3\xA9", {}, {}},
      {"base letter does not split a combining sequence", "e", "e\xCC\x81", {}, {}},
      {"line feed finds CRLF's line feed", "\n", "a\r\nb\nc", {}, {{2, 3}, {4, 5}}},
      {"literal comparison with a line break", "e\xCC\x81\n", "\xC3\xA9\ne\xCC\x81\n", {}, {{3, 7}}},
      {"whole word", "cat", "cat concatenate cat", {.wholeWord = true}, {{0, 3}, {16, 19}}},
      {"whole word next to line breaks", "cat", "x\ncat\r\nbobcat", {.wholeWord = true}, {{2, 5}}},
      {"whole word retries after a rejected occurrence", "ab", "abab ab", {.wholeWord = true}, {{5, 7}}},
      {"range", "a", "aaaa", {.range = ByteRange{1, 3}}, {{1, 2}, {2, 3}}},
      {"range start inside a character moves forward",
       "\xC3\xA9",
       "\xC3\xA9\xC3\xA9",
       {.range = ByteRange{1, 4}},
       {{2, 4}}},
      {"range end inside a character moves back", "\xC3\xA9", "\xC3\xA9\xC3\xA9", {.range = ByteRange{0, 3}}, {{0, 2}}},
      {"reversed range", "a", "aaaa", {.range = ByteRange{3, 1}}, {}},
      {"empty range", "a", "aaaa", {.range = ByteRange{2, 2}}, {}},
      {"range outside the text", "a", "aaaa", {.range = ByteRange{10, 20}}, {}},
      {"range bounds clamped", "a", "aa", {.range = ByteRange{-5, 50}}, {{0, 1}, {1, 2}}},
      {"emoji",
       "\xF0\x9F\x98\x80",
       "a\xF0\x9F\x98\x80"
       "b",
       {},
       {{1, 5}}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(describe(findMatches(row.query, row.text, row.options)), describe(row.expected));
  }
}

TEST(FindMatchesTest, IndexAdjustment) {
  const std::string text = "a\xC3\xA9z";  // a é z
  EXPECT_EQ(indexAtOrAfter(-3, text), 0);
  EXPECT_EQ(indexAtOrAfter(2, text), 3);
  EXPECT_EQ(indexAtOrAfter(9, text), 4);
  EXPECT_EQ(indexAtOrBefore(2, text), 1);
  EXPECT_EQ(indexAtOrBefore(4, text), 4);
  EXPECT_EQ(indexAtOrBefore(99, text), 4);
}

}  // namespace
}  // namespace ravo
