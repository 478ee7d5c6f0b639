#include <gtest/gtest.h>

#include <variant>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Text/TextHelpers.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

TEST(TextHelpersTest, ClassifiesWhitespaceAndWordScalars) {
  struct Case {
    char32_t scalar;
    bool whitespace;
    bool word;
  };
  const Case cases[] =
      {
          {U' ', true, false},     {U'\t', true, false}, {U'\v', true, false},  {U'\r', true, false},
          {U'a', false, true},     {U'Z', false, true},  {U'7', false, true},   {U'_', false, false},
          {U'\x1c', false, false},  // ASCII file separator: White_Space says no, and ASCII is decided by the table
          {0x85, true, false},     {0xA0, true, false},  {0x3000, true, false}, {U'é', false, true},
          {U'٣', false, true},     {U'½', false, true},  {U'Ⅻ', false, true},   {0x301, false, false},
          {U'😀', false, false},    {U'一', false, true},
      };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.scalar));
    EXPECT_EQ(isWhitespaceScalar(c.scalar), c.whitespace);
    EXPECT_EQ(isWordScalar(c.scalar), c.word);
  }
}

TEST(TextHelpersTest, CJKScalarsAreIdeographsAndKanaOnly) {
  struct Case {
    char32_t scalar;
    bool cjk;
  };
  // Each block edge from inside and outside; Hangul and the half-width
  // katakana middle dot stay outside.
  const Case cases[] = {
      {0x2E7F, false}, {0x2E80, true},     {0x2FDF, true},  {0x2FE0, false}, {0x3042, true},  {0x30FF, true},
      {0x3100, false}, {0x31F0, true},     {0x3400, true},  {0x4DBF, true},  {0x4DC0, false}, {0x4E00, true},
      {0x9FFF, true},  {0xA000, false},    {0xF900, true},  {0xFAFF, true},  {0xFF65, false}, {0xFF66, true},
      {0xFF9F, true},  {0xFFA0, false},    {0xAC00, false}, {0x20000, true}, {0x3FFFF, true}, {0x40000, false},
      {U'a', false},   {U'\u00E9', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<unsigned>(c.scalar));
    EXPECT_EQ(isCJKScalar(c.scalar), c.cjk);
  }
}

TEST(TextHelpersTest, CollapsesWhitespace) {
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"", ""},          {" \t\n ", ""},         {"  a   b ", "a b"}, {"a\u00A0\u2003b", "a b"},
      {"a\r\nb", "a b"}, {"\u3000x\u3000", "x"}, {"é  😀", "é 😀"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(collapsingWhitespace(std::string_view(c.input)), c.expected);
  }
}

TEST(TextHelpersTest, FindsScalarSequences) {
  std::u32string line = U"a-->b-->";
  EXPECT_EQ(indexOfScalarSequence(U"-->", line, 0), 1);
  EXPECT_EQ(indexOfScalarSequence(U"-->", line, 2), 5);
  EXPECT_EQ(indexOfScalarSequence(U"-->", line, 6), std::nullopt);
  EXPECT_EQ(indexOfScalarSequence(U"", line, 0), std::nullopt);
  EXPECT_EQ(indexOfScalarSequence(U"-->", line, 100), std::nullopt);
}

TEST(TextHelpersTest, RecognisesEffectivelyEmptyLines) {
  struct Case {
    std::u32string line;
    bool empty;
  };
  const Case cases[] = {
      {U"", true},         {U"   ", true},     {U"-", true},  {U"- ", true},  {U"- [ ]", true},
      {U"* [x]  ", true},  {U"12. [X]", true}, {U"3)", true}, {U"-x", false}, {U"- a", false},
      {U"- [ ] a", false}, {U"1", false},      {U"a", false}, {U". ", false}, {U"- [y]", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.line.begin(), c.line.end()));
    EXPECT_EQ(isEffectivelyEmptyLine(c.line, 0, static_cast<int>(c.line.size())), c.empty);
  }
}

TEST(TitleKeyTest, FoldsCaseWhitespaceAndCompositionButNotAccents) {
  EXPECT_EQ(TitleKey::make("  Hello   World "), TitleKey::make("hello world"));
  EXPECT_EQ(TitleKey::make("Straße"), TitleKey::make("STRASSE"));
  EXPECT_EQ(TitleKey::make("Straße"), TitleKey::make("strasse"));
  EXPECT_EQ(TitleKey::make("Caf\u00E9"), TitleKey::make("CAFE\u0301"));
  EXPECT_NE(TitleKey::make("Caf\u00E9"), TitleKey::make("Cafe"));
  EXPECT_EQ(TitleKey::make("one\t\ntwo"), "one two");
  EXPECT_EQ(TitleKey::make(""), "");
  EXPECT_EQ(TitleKey::make("   "), "");
  // No Turkic tailoring: capital I folds to i.
  EXPECT_EQ(TitleKey::make("I"), "i");
  // Widths are kept (no compatibility folding).
  EXPECT_NE(TitleKey::make("ＡＢ"), TitleKey::make("ab"));
}

TEST(CanonicalKeyTest, KeepsWhitespace) {
  EXPECT_EQ(CanonicalKey::make("  A"), "  a");
  EXPECT_EQ(CanonicalKey::make(""), "");
  EXPECT_EQ(CanonicalKey::make("Work/Clients"), "work/clients");
}

TEST(TextNormalizationTest, ComparesBytesAndNormalisesLineEndings) {
  EXPECT_FALSE(TextNormalization::identical("\u00E9", "e\u0301"));
  EXPECT_TRUE(TextNormalization::identical("abc", "abc"));
  EXPECT_TRUE(TextNormalization::identical("", ""));
  EXPECT_FALSE(TextNormalization::identical("ab", "abc"));
  EXPECT_EQ(TextNormalization::normalizeLineEndings("a\r\nb\rc\r\r\n"), "a\nb\nc\n\n");
  EXPECT_EQ(TextNormalization::normalizeLineEndings("no carriage return\n"), "no carriage return\n");
  EXPECT_EQ(TextNormalization::normalizeLineEndings("\r"), "\n");
  EXPECT_EQ(TextNormalization::normalizeLineEndings("é\r\n😀"), "é\n😀");
}

TEST(TextOffsetsTest, ConvertsAroundAnAstralCharacter) {
  const std::string text = "😀";  // 4 UTF-8 bytes, 2 UTF-16 units
  using K = TextOffsetError::Kind;
  auto utf8 = [&](std::int64_t o) -> std::variant<std::int64_t, K> {
    try {
      return TextOffsets::utf8Offset(o, text);
    } catch (const TextOffsetError& e) {
      return e.kind;
    }
  };
  auto utf16 = [&](std::int64_t o) -> std::variant<std::int64_t, K> {
    try {
      return TextOffsets::utf16Offset(o, text);
    } catch (const TextOffsetError& e) {
      return e.kind;
    }
  };
  using V = std::variant<std::int64_t, K>;
  EXPECT_EQ(utf8(0), V(std::int64_t{0}));
  EXPECT_EQ(utf8(1), V(K::splitsScalar));
  EXPECT_EQ(utf8(2), V(std::int64_t{4}));
  EXPECT_EQ(utf8(3), V(K::outOfBounds));
  EXPECT_EQ(utf8(-1), V(K::outOfBounds));
  EXPECT_EQ(utf16(0), V(std::int64_t{0}));
  EXPECT_EQ(utf16(1), V(K::splitsScalar));
  EXPECT_EQ(utf16(2), V(K::splitsScalar));
  EXPECT_EQ(utf16(3), V(K::splitsScalar));
  EXPECT_EQ(utf16(4), V(std::int64_t{2}));
  EXPECT_EQ(utf16(5), V(K::outOfBounds));
  EXPECT_TRUE(TextOffsets::isValidUTF16Boundary(0, text));
  EXPECT_FALSE(TextOffsets::isValidUTF16Boundary(1, text));
  EXPECT_TRUE(TextOffsets::isValidUTF16Boundary(2, text));
  EXPECT_FALSE(TextOffsets::isValidUTF16Boundary(3, text));
  EXPECT_FALSE(TextOffsets::isValidUTF16Boundary(-1, text));
}

TEST(TextOffsetsTest, ConvertsAcrossMixedWidths) {
  const std::string text = "aé€😀b";  // bytes 1,2,3,4,1; units 1,1,1,2,1
  const std::int64_t utf8Starts[] = {0, 1, 3, 6, 10, 11};
  const std::int64_t utf16Starts[] = {0, 1, 2, 3, 5, 6};
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(TextOffsets::utf8Offset(utf16Starts[i], text), utf8Starts[i]);
    EXPECT_EQ(TextOffsets::utf16Offset(utf8Starts[i], text), utf16Starts[i]);
  }
  EXPECT_THROW((void)TextOffsets::utf16Offset(2, text), TextOffsetError);  // inside é
  EXPECT_EQ(TextOffsets::utf16Length(text), 6);
  EXPECT_EQ(TextOffsets::utf16Length(""), 0);
}

}  // namespace
}  // namespace ravo
