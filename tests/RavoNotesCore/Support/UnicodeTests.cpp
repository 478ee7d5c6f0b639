#include <gtest/gtest.h>

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::unicode {
namespace {

TEST(UnicodeTest, FoldsCaseWithoutLocaleIncludingSharpS) {
  EXPECT_EQ(foldCase("Straße"), foldCase("STRASSE"));
  EXPECT_EQ(foldCase("İstanbul"), foldCase("i̇stanbul"));
}

TEST(UnicodeTest, RemovesDiacriticsButKeepsCompatibilityForms) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"Crème Brûlée", "Creme Brulee"},
      {"e\xCC\x81t\xC3\xA9", "ete"},  // decomposed and precomposed e-acute
      {"ﬁ", "ﬁ"},                     // a ligature is not NFKC-expanded
      {"Ærø", "Ærø"},                 // letters without a combining mark stay
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(removeDiacritics(c.input), c.expected);
  }
}

TEST(UnicodeTest, CountsGraphemesNotScalars) {
  EXPECT_EQ(graphemeCount(""), 0u);
  EXPECT_EQ(graphemeCount("abc"), 3u);
  EXPECT_EQ(graphemeCount("👨‍👩‍👧"), 1u);
  EXPECT_EQ(graphemeCount("e\xCC\x81"), 1u);
  EXPECT_EQ(prefixGraphemes("🇩🇪🇫🇷x", 1), "🇩🇪");
}

TEST(UnicodeTest, ConvertsOffsetsAtMultiByteBoundaries) {
  const std::string text = "aé😀b";  // bytes: 1, 2, 4, 1; UTF-16 units: 1, 1, 2, 1
  EXPECT_EQ(utf16Offset(text, 0), 0u);
  EXPECT_EQ(utf16Offset(text, 1), 1u);
  EXPECT_EQ(utf16Offset(text, 3), 2u);
  EXPECT_EQ(utf16Offset(text, 7), 4u);
  EXPECT_EQ(utf16Offset(text, 5), 2u);  // inside the emoji counts as its start
  EXPECT_EQ(utf8OffsetFromUtf16(text, 2), 3u);
  EXPECT_EQ(utf8OffsetFromUtf16(text, 3), 3u);  // inside the surrogate pair
  EXPECT_EQ(utf8OffsetFromUtf16(text, 4), 7u);
  EXPECT_EQ(utf8OffsetFromUtf16(text, 99), text.size());
  EXPECT_FALSE(isScalarBoundary(text, 2));
  EXPECT_TRUE(isScalarBoundary(text, 3));
}

TEST(UnicodeTest, InvalidUtf8IsReadAsReplacementCharacters) {
  const std::string bad =
      "a\xFF"
      "b";
  EXPECT_FALSE(isValidUtf8(bad));
  EXPECT_EQ(scalars(bad), std::u32string(U"a\uFFFDb"));
  EXPECT_TRUE(isValidUtf8("añ😀"));
}

TEST(UnicodeTest, TrimsUnicodeWhitespaceAndKeepsInnerBytes) {
  EXPECT_EQ(trimmed(" \t\u00A0 hello world\u2028\n"), "hello world");
  EXPECT_EQ(trimmed("   "), "");
  EXPECT_EQ(trimmed(" a\xFF "), "a\xFF");
}

}  // namespace
}  // namespace ravo::unicode
