#include <gtest/gtest.h>

#include "RavoNotesAutomation/Engine/ContentHash.h"

namespace ravo {
namespace {

TEST(ContentHashTest, IsTheFirstSevenDigitsOfSha256) {
  EXPECT_EQ(contentHash("abc"), "ba7816b");
  EXPECT_EQ(contentHash(""), "e3b0c44");
}

TEST(ContentHashTest, SliceHashesLikeItsOwnText) {
  EXPECT_EQ(contentHash("xxabcyy", ByteRange{2, 5}), "ba7816b");
  EXPECT_EQ(contentHash("xxabcyy", ByteRange{3, 3}), contentHash(""));
}

}  // namespace
}  // namespace ravo
