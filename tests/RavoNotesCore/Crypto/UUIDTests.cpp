#include <gtest/gtest.h>

#include <array>
#include <set>

#include "RavoNotesCore/Crypto/Digest.h"

namespace ravo {
namespace {

// The version and variant bits win over what was drawn; the rest is the
// drawn bytes in upper-case hexadecimal.
TEST(UUIDTest, RandomBytesAreWrittenAsAVersionFourUUID) {
  std::array<std::uint8_t, 16> counting{};
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i * 17);
  const std::pair<std::array<std::uint8_t, 16>, std::string> cases[] = {
      {std::array<std::uint8_t, 16>{}, "00000000-0000-4000-8000-000000000000"},
      {[] {
         std::array<std::uint8_t, 16> ones{};
         ones.fill(0xFF);
         return ones;
       }(),
       "FFFFFFFF-FFFF-4FFF-BFFF-FFFFFFFFFFFF"},
      {counting, "00112233-4455-4677-8899-AABBCCDDEEFF"},
  };
  for (const auto& [bytes, expected] : cases) {
    SCOPED_TRACE(expected);
    EXPECT_EQ(crypto::uuidFromRandomBytes(bytes), expected);
  }
  std::set<std::string> drawn;
  for (int i = 0; i < 64; ++i) drawn.insert(crypto::randomUUID());
  EXPECT_EQ(drawn.size(), 64u);
}

}  // namespace
}  // namespace ravo
