#include <gtest/gtest.h>

#include <random>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/internal/LineCursor.h"

namespace ravo::internal {
namespace {

// The indexed answers must equal the direct walks for every start position
// that the link grammar can use (one no backslash takes).
TEST(LineCursorTest, IndexAgreesWithDirectWalks) {
  const std::u32string alphabet = U"[]()\\ \t'\"<>-!x\u00A0é";
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::u32string line;
    int length = std::uniform_int_distribution<int>(0, 40)(random);
    for (int i = 0; i < length; ++i) {
      line.push_back(alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)]);
    }
    SCOPED_TRACE(unicode::fromScalars(line));
    LineCursor indexed(line, 0);
    const int n = static_cast<int>(line.size());
    for (int from = 0; from <= n; ++from) {
      if (from > 0 && line[from - 1] == U'\\') continue;
      LineCursor direct(line, 1L << 40);
      SCOPED_TRACE(from);
      EXPECT_EQ(indexed.skipBlanks(from), direct.skipBlanks(from));
      EXPECT_EQ(indexed.skipWhitespace(from), direct.skipWhitespace(from));
      EXPECT_EQ(indexed.nextCommentClose(from), direct.nextCommentClose(from));
      for (char32_t closer : {U'"', U'\'', U')'}) {
        EXPECT_EQ(indexed.nextUnescaped(closer, from), direct.nextUnescaped(closer, from));
      }
      LineCursor::BareEnd a = indexed.bareDestinationEnd(from);
      LineCursor::BareEnd b = direct.bareDestinationEnd(from);
      EXPECT_EQ(a.end, b.end);
      if (a.end == b.end) {
        EXPECT_EQ(a.balanced, b.balanced);
      }
    }
  }
}

}  // namespace
}  // namespace ravo::internal
