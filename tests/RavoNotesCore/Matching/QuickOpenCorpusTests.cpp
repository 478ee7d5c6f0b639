#include <gtest/gtest.h>

#include "RavoNotesCore/Matching/QuickOpen.h"

namespace ravo {
namespace {

TEST(QuickOpenCorpusTest, EmptyCorpusHasOneStartAndAScratchOfWidthOne) {
  QuickOpen::Corpus corpus;
  EXPECT_EQ(corpus.starts(), std::vector<std::int64_t>{0});
  EXPECT_TRUE(corpus.masks().empty());
  EXPECT_EQ(corpus.maxLength(), 0);
  EXPECT_EQ(corpus.count(), 0u);
  QuickOpen::Scratch scratch(corpus);
  EXPECT_EQ(scratch.width(), 1);
  EXPECT_EQ(scratch.cells().size(), 5u);
}

TEST(QuickOpenCorpusTest, StoresKeysFlatWithStartsMasksAndLongestLength) {
  QuickOpen::Corpus corpus;
  corpus.append("ab");
  corpus.append("");
  corpus.append("caf\u00E9 \U0001F600");
  corpus.append("a\xFF");  // an invalid byte reads as U+FFFD
  EXPECT_EQ(corpus.scalars(), U"abcaf\u00E9 \U0001F600a\uFFFD");
  EXPECT_EQ(corpus.starts(), (std::vector<std::int64_t>{0, 2, 2, 8, 10}));
  EXPECT_EQ(corpus.maxLength(), 6);
  ASSERT_EQ(corpus.count(), 4u);
  EXPECT_EQ(corpus.key(1), U"");
  EXPECT_EQ(corpus.key(2), U"caf\u00E9 \U0001F600");
  EXPECT_EQ(corpus.masks()[0], (std::uint64_t{1} << ('a' % 64)) | (std::uint64_t{1} << ('b' % 64)));
  EXPECT_EQ(corpus.masks()[1], 0u);
  EXPECT_EQ(corpus.masks()[2], QuickOpen::mask(U"caf\u00E9 \U0001F600"));

  QuickOpen::Corpus same;
  for (const char* key : {"ab", "", "caf\u00E9 \U0001F600", "a\xFF"}) same.append(key);
  EXPECT_EQ(corpus, same);
}

TEST(QuickOpenCorpusTest, MaskPreFilterRejectsKeysMissingAQueryScalar) {
  QuickOpen::Corpus corpus;
  corpus.append("notes");
  corpus.append("tags");
  EXPECT_TRUE(corpus.mayContain(0, QuickOpen::mask(U"nts")));
  EXPECT_FALSE(corpus.mayContain(1, QuickOpen::mask(U"nts")));
  EXPECT_TRUE(corpus.mayContain(1, QuickOpen::mask(U"")));
  // The mask keeps scalar values modulo 64: '@' (64) and NUL share a bit.
  EXPECT_EQ(QuickOpen::mask(U"@"), QuickOpen::mask(std::u32string(1, U'\0')));
}

TEST(QuickOpenCorpusTest, QueriesAreFoldedAndLoseTheirWhitespace) {
  EXPECT_EQ(QuickOpen::queryScalars("Wiki Links"), U"wikilinks");
  EXPECT_EQ(QuickOpen::queryScalars(" \u00C9t\u00E9\u3000 x"), U"etex");
  EXPECT_EQ(QuickOpen::queryScalars("  "), U"");
  EXPECT_EQ(QuickOpen::removingWhitespace("a b\u00A0c\n"), "abc");
}

}  // namespace
}  // namespace ravo
