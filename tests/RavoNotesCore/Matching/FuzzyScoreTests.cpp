#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <vector>

#include "RavoNotesCore/Matching/FuzzyScore.h"
#include "RavoNotesCore/Matching/QuickOpen.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

std::optional<std::int64_t> scoreOf(std::string_view pattern, std::string_view text) {
  std::u32string p = unicode::scalars(pattern);
  std::u32string t = unicode::scalars(text);
  std::size_t stride = std::max<std::size_t>(t.size(), 1);
  std::vector<std::int64_t> scratch(fuzzyScratchSize(stride), 12345);
  return fuzzyScore(p, t, static_cast<std::ptrdiff_t>(stride), scratch);
}

TEST(FuzzyScoreTest, ScoresTheGoldenTable) {
  struct Case {
    std::string pattern;
    std::string text;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"", "", 0},
      {"", "anything", 0},
      {"xyz", "xy", std::nullopt},
      {"ba", "ab", std::nullopt},
      {"A", "a", std::nullopt},
      {"a", "a", 36},
      {"a", "ba", 16},
      {"a", "b a", 32},
      {"ab", "ab", 62},
      {"ab", "a b", 57},
      {"ab", "axb", 49},
      {"ab", "axxb", 48},
      {"ab", "xab", 36},
      {"ab", "x-ab", 56},
      {"ab", "x ab", 56},
      {"ab", "a-b", 57},
      {"ab", "xaxb", 29},
      {"ab", "ab ab", 62},
      {"yz", "xyz", 36},
      {"xyz", "xyz", 88},
      {"abc", "abc", 88},
      {"xyz", "x-y-z", 78},
      {"xz", "xyz", 49},
      {"ac", "abc", 49},
      {"ad", "abcd", 48},
      {"nts", "notes", 62},
      {"a", "apple", 36},
      {"p", "apple", 16},
      {"ab", "a" + std::string(100, 'x') + "b", -50},
      {"b", "\u00E9b", 16},  // é is alphabetic
      {"b", "\u00B7b", 32},  // the middle dot is not
      {"b", "_b", 32},
      {"x", "v2x", 16},  // digits are word scalars
      {"x", "v-x", 32},
      {"x", "v\u0663x", 16},  // so is the Arabic-Indic digit three
      {"x", "e\u0301x", 32},  // a nonspacing mark is not
      {"x", "\U0001F600x", 32},
      {"\U0001F600", "a\U0001F600", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern + " in " + c.text);
    EXPECT_EQ(scoreOf(c.pattern, c.text), c.expected);
  }
}

// The same programme over the whole text, without the window: the window
// must not change any score.
std::optional<std::int64_t> fullWidthReference(std::u32string_view p, std::u32string_view t) {
  constexpr std::int64_t none = fuzzyScoreUnreachable;
  if (p.empty()) return 0;
  if (t.size() < p.size()) return std::nullopt;
  auto isWord = [](char32_t c) {
    return c < 0x80 ? ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                    : unicode::isAlphabetic(c) || unicode::hasNumericType(c);
  };
  std::size_t n = t.size();
  std::vector<std::int64_t> bonus(n), score(n), run(n);
  for (std::size_t i = 0; i < n; ++i) bonus[i] = i == 0 ? 10 : (isWord(t[i - 1]) ? 0 : 8);
  for (std::size_t i = 0; i < n; ++i) {
    score[i] = t[i] == p[0] ? 16 + 2 * bonus[i] : none;
    run[i] = bonus[i];
  }
  for (std::size_t k = 1; k < p.size(); ++k) {
    std::vector<std::int64_t> next(n, none), nextRun(n, 0);
    for (std::size_t c = 1; c < n; ++c) {
      if (t[c] != p[k]) continue;
      std::int64_t a = none;
      for (std::size_t j = 0; j + 2 <= c; ++j) {
        if (score[j] != none) a = std::max(a, score[j] - 3 - static_cast<std::int64_t>(c - 2 - j) + 16 + bonus[c]);
      }
      std::int64_t d = none;
      std::int64_t r = 0;
      if (score[c - 1] != none) {
        r = std::max({run[c - 1], bonus[c], std::int64_t{4}});
        d = score[c - 1] + 16 + r;
      }
      if (d != none && d >= a) {
        next[c] = d;
        nextRun[c] = r;
      } else if (a != none) {
        next[c] = a;
        nextRun[c] = bonus[c];
      }
    }
    score = next;
    run = nextRun;
  }
  std::int64_t best = *std::max_element(score.begin(), score.end());
  if (best == none) return std::nullopt;
  return best;
}

TEST(FuzzyScoreTest, WindowGivesTheSameScoresAsTheWholeText) {
  std::mt19937 random(20261217);
  const std::u32string alphabet = U"abc -\u00E9";
  for (int round = 0; round < 3000; ++round) {
    std::u32string text, pattern;
    std::size_t textLength = random() % 14;
    std::size_t patternLength = 1 + random() % 4;
    for (std::size_t i = 0; i < textLength; ++i) text += alphabet[random() % alphabet.size()];
    for (std::size_t i = 0; i < patternLength; ++i) pattern += alphabet[random() % 3];
    std::vector<std::int64_t> scratch(fuzzyScratchSize(16), -7);
    SCOPED_TRACE(unicode::fromScalars(pattern) + " in " + unicode::fromScalars(text));
    ASSERT_EQ(fuzzyScore(pattern, text, 16, scratch), fullWidthReference(pattern, text));
  }
}

TEST(FuzzyScoreTest, NeverWritesOutsideTheScratchWhateverTheStride) {
  const std::u32string pattern = U"ace";
  const std::u32string text = U"xxabcdefxx";  // window "abcde" of 5 cells
  const std::optional<std::int64_t> expected = scoreOf("ace", "xxabcdefxx");
  ASSERT_TRUE(expected.has_value());
  struct Case {
    std::ptrdiff_t stride;
    std::size_t bufferSize;
  };
  const Case cases[] = {
      {-1, 50},
      {0, 50},
      {1, 50},
      {4, 50},  // rows narrower than the window
      {5, 25},
      {5, 24},
      {10, 49},
      {10, 50},  // buffer too small for five rows
      {PTRDIFF_MAX, 50},
      {PTRDIFF_MIN, 50},
      {PTRDIFF_MAX / 5 + 1, 50},
      {3, 0},
  };
  constexpr std::int64_t canary = 0x5A5A5A5A;
  for (const Case& c : cases) {
    SCOPED_TRACE("stride " + std::to_string(c.stride) + ", buffer " + std::to_string(c.bufferSize));
    // Guard cells on both sides of the span handed over must stay untouched.
    std::vector<std::int64_t> memory(c.bufferSize + 16, canary);
    std::span<std::int64_t> scratch(memory.data() + 8, c.bufferSize);
    EXPECT_EQ(fuzzyScore(pattern, text, c.stride, scratch), expected);
    for (std::size_t i = 0; i < 8; ++i) {
      EXPECT_EQ(memory[i], canary);
      EXPECT_EQ(memory[memory.size() - 1 - i], canary);
    }
  }
}

TEST(FuzzyScoreTest, InvalidScalarValuesAreSeparators) {
  std::vector<std::int64_t> scratch(fuzzyScratchSize(2));
  for (char32_t invalid : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    SCOPED_TRACE(static_cast<std::uint32_t>(invalid));
    const char32_t text[] = {invalid, U'x'};
    EXPECT_EQ(fuzzyScore(U"x", std::u32string_view(text, 2), 2, scratch), 32);
  }
}

TEST(FuzzyScoreTest, QuickOpenScoreIsTheSameScorer) {
  QuickOpen::Corpus corpus;
  for (const char* key : {"apple", "x ab", "a-b", "notes"}) corpus.append(key);
  QuickOpen::Scratch scratch(corpus);
  EXPECT_EQ(QuickOpen::score(U"a", corpus.key(0), scratch), 36);
  EXPECT_EQ(QuickOpen::score(U"ab", corpus.key(1), scratch), 56);
  EXPECT_EQ(QuickOpen::score(U"ab", corpus.key(2), scratch), 57);
  EXPECT_EQ(QuickOpen::score(U"nts", corpus.key(3), scratch), 62);
  EXPECT_EQ(QuickOpen::score(U"ba", corpus.key(1), scratch), std::nullopt);
  EXPECT_EQ(QuickOpen::score(U"", corpus.key(1), scratch), 0);
}

}  // namespace
}  // namespace ravo
