#include <gtest/gtest.h>

#include <cstring>

#include "CryptoTestSupport.h"
#include "RavoNotesCore/Crypto/CombinedBox.h"
#include "RavoNotesCore/Crypto/CryptoError.h"
#include "RavoNotesCore/Crypto/Hkdf.h"

namespace ravo {
namespace {

using testing::fromHex;
using testing::hexOf;

// Hands out fixed bytes, so that a sealing can be compared with a published
// vector.
class FixedRandom final : public RandomSource {
 public:
  explicit FixedRandom(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void fill(void* out, std::size_t size) override {
    ASSERT_LE(size, bytes_.size());
    std::memcpy(out, bytes_.data(), size);
  }

 private:
  std::vector<std::uint8_t> bytes_;
};

// The published AES-256-GCM vector (96-bit IV, associated data), laid out as
// nonce, ciphertext, tag.
TEST(CombinedBoxTest, SealsThePublishedVectorInTheCombinedLayout) {
  const auto key =
      *SymmetricKey::fromBytes(fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308"));
  const auto aad = fromHex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  const auto plaintext = fromHex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de"
      "657ba637b39");
  FixedRandom nonce(fromHex("cafebabefacedbaddecaf888"));
  const auto box = CombinedBox::seal(key, plaintext, aad, nonce);
  EXPECT_EQ(hexOf(box),
            "cafebabefacedbaddecaf888"
            "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e63"
            "93ba7a0abcc9f662"
            "76fc6ece0f4e1768cddf8853bb2d551b");
  const auto opened = CombinedBox::open(key, box, aad);
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::vector<std::uint8_t>(opened->begin(), opened->end()), plaintext);
}

TEST(CombinedBoxTest, NothingButTheExactBoxKeyAndAssociatedDataOpens) {
  const auto key = testing::keyFromSeed("box");
  const auto otherKey = testing::keyFromSeed("other");
  const auto aad = testing::bytesOf("[\"label\",\"id\",\"base\"]");
  const auto box = CombinedBox::seal(key, asBytes("secret"), aad);
  ASSERT_EQ(box.size(), 6 + CombinedBox::overhead);
  EXPECT_TRUE(CombinedBox::open(key, box, aad));
  EXPECT_NE(box, CombinedBox::seal(key, asBytes("secret"), aad)) << "a fresh nonce every time";

  struct Case {
    const char* name;
    std::vector<std::uint8_t> box;
    const SymmetricKey* key;
    std::vector<std::uint8_t> aad;
  };
  auto flipped = [&](std::size_t at) {
    auto changed = box;
    changed[at] ^= 0x01;
    return changed;
  };
  const std::vector<Case> cases = {
      {"nonce byte", flipped(0), &key, aad},
      {"ciphertext byte", flipped(CombinedBox::nonceSize + 2), &key, aad},
      {"tag byte", flipped(box.size() - 1), &key, aad},
      {"cut tag", std::vector<std::uint8_t>(box.begin(), box.end() - 1), &key, aad},
      {"shorter than nonce and tag", std::vector<std::uint8_t>(box.begin(), box.begin() + 27), &key, aad},
      {"empty", {}, &key, aad},
      {"other key", box, &otherKey, aad},
      {"other associated data", box, &key, testing::bytesOf("[\"label\",\"id\",\"entry\"]")},
      {"no associated data", box, &key, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(CombinedBox::open(*c.key, c.box, c.aad));
  }
}

TEST(CombinedBoxTest, AFailingRandomSourceSealsNothing) {
  testing::FailingRandom broken;
  try {
    (void)CombinedBox::seal(testing::keyFromSeed("k"), asBytes("x"), {}, broken);
    ADD_FAILURE() << "sealed without a nonce";
  } catch (const CryptoError& error) {
    EXPECT_EQ(error.kind, CryptoError::Kind::keyDerivationFailed);
  }
}

// The first 32 bytes of the published HKDF-SHA256 outputs (cases 1 and 3).
TEST(HkdfTest, MatchesThePublishedVectors) {
  const auto ikm = std::vector<std::uint8_t>(22, 0x0b);
  EXPECT_EQ(
      hexOf(crypto::hkdfSha256(ikm, fromHex("000102030405060708090a0b0c"), fromHex("f0f1f2f3f4f5f6f7f8f9")).bytes()),
      "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf");
  EXPECT_EQ(hexOf(crypto::hkdfSha256(ikm, {}, {}).bytes()),
            "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d");
}

}  // namespace
}  // namespace ravo
