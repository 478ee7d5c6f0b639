#include <gtest/gtest.h>

#include "CryptoTestSupport.h"
#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Crypto/internal/AesGcm.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::bytesOf;
using testing::fromHex;
using testing::hexOf;

CryptoError::Kind openError(ByteView blob, const SymmetricKey& key, std::string_view context) {
  try {
    (void)NoteCipher::open(blob, key, context);
  } catch (const CryptoError& error) {
    return error.kind;
  }
  ADD_FAILURE() << "opened";
  return CryptoError::Kind::emptyPassword;
}

// The primitive under every format, against the published AES-256-GCM
// vector (96-bit IV, associated data).
TEST(NoteCipherTests, PrimitiveMatchesPublishedGcmVector) {
  auto key = *SymmetricKey::fromBytes(fromHex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308"));
  auto nonce = fromHex("cafebabefacedbaddecaf888");
  auto aad = fromHex("feedfacedeadbeeffeedfacedeadbeefabaddad2");
  auto plaintext = fromHex(
      "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de"
      "657ba637b39");
  std::vector<std::uint8_t> ciphertext(plaintext.size());
  std::uint8_t tag[16];
  internal::AesGcm cipher(key);
  cipher.seal(nonce.data(), aad, plaintext, ciphertext.data(), tag);
  EXPECT_EQ(hexOf(ciphertext),
            "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e63"
            "93ba7a0abcc9f662");
  EXPECT_EQ(hexOf({tag, 16}), "76fc6ece0f4e1768cddf8853bb2d551b");

  std::vector<std::uint8_t> opened(ciphertext.size());
  EXPECT_TRUE(cipher.open(nonce.data(), aad, ciphertext, tag, opened.data()));
  EXPECT_EQ(opened, plaintext);
  tag[0] ^= 1;
  EXPECT_FALSE(cipher.open(nonce.data(), aad, ciphertext, tag, opened.data()));
  EXPECT_EQ(opened, std::vector<std::uint8_t>(opened.size(), 0)) << "a failed open leaves no plaintext behind";
}

// The blob's layout checked box by box with an independent GCM open, and its
// bytes frozen for a fixed random stream.
TEST(NoteCipherTests, KnownAnswerLayout) {
  auto vaultKey = testing::keyFromSeed("vault");
  testing::SeededRandom random("blob");
  std::string payload = "{\"text\":\"Secret plans\"}";
  auto blob = NoteCipher::seal(asBytes(payload), vaultKey, "note-7", random);
  ASSERT_EQ(blob.size(), payload.size() + 92);

  testing::SeededRandom replay("blob");
  auto dataKey = replay.bytes(32);
  auto keyNonce = replay.bytes(12);
  auto payloadNonce = replay.bytes(12);
  auto aad = bytesOf("QNC1note-7");
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "QNC1");
  EXPECT_EQ(std::vector<std::uint8_t>(blob.begin() + 4, blob.begin() + 16), keyNonce);
  auto openedKey = testing::referenceOpen(vaultKey.bytes(), keyNonce, aad, ByteView(blob).subspan(16, 32),
                                          ByteView(blob).subspan(48, 16));
  ASSERT_TRUE(openedKey);
  EXPECT_EQ(*openedKey, dataKey);
  EXPECT_EQ(std::vector<std::uint8_t>(blob.begin() + 64, blob.begin() + 76), payloadNonce);
  auto openedPayload = testing::referenceOpen(dataKey, payloadNonce, aad, ByteView(blob).subspan(76, payload.size()),
                                              ByteView(blob).subspan(76 + payload.size(), 16));
  ASSERT_TRUE(openedPayload);
  EXPECT_EQ(std::string(openedPayload->begin(), openedPayload->end()), payload);

  EXPECT_EQ(crypto::sha256Hex(asText(blob)), "7ed5678174455845059fefc14c93ee96b72672f7a3270c91ea7973e65b03e485");
}

TEST(NoteCipherTests, RoundTripsAndNeverRepeats) {
  auto key = testing::keyFromSeed("k");
  for (std::size_t length : {0u, 1u, 1000u, 70000u}) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> payload(length, 0xA5);
    auto first = NoteCipher::seal(payload, key, "ctx");
    auto second = NoteCipher::seal(payload, key, "ctx");
    EXPECT_EQ(first.size(), length + 92);
    EXPECT_NE(first, second);
    auto opened = NoteCipher::open(first, key, "ctx");
    EXPECT_EQ(std::vector<std::uint8_t>(opened.begin(), opened.end()), payload);
    auto openedSecond = NoteCipher::open(second, key, "ctx");
    EXPECT_EQ(std::vector<std::uint8_t>(openedSecond.begin(), openedSecond.end()), payload);
  }
}

// Every byte flipped, every cut, every wrong key or context.
TEST(NoteCipherTests, TamperTable) {
  auto key = testing::keyFromSeed("k");
  auto blob = NoteCipher::seal(asBytes("ten bytes!"), key, "note-1");
  ASSERT_EQ(blob.size(), 102u);
  for (std::size_t offset = 0; offset < blob.size(); ++offset) {
    SCOPED_TRACE("flip at " + std::to_string(offset));
    auto changed = blob;
    changed[offset] ^= 0x01;
    EXPECT_EQ(openError(changed, key, "note-1"),
              offset < 4 ? CryptoError::Kind::malformed : CryptoError::Kind::tampered);
  }
  for (std::size_t length = 0; length < blob.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    EXPECT_EQ(openError(ByteView(blob).first(length), key, "note-1"),
              length < 92 ? CryptoError::Kind::malformed : CryptoError::Kind::tampered);
  }
  auto extended = blob;
  extended.push_back(0);
  EXPECT_EQ(openError(extended, key, "note-1"), CryptoError::Kind::tampered);
  EXPECT_EQ(openError(blob, testing::keyFromSeed("other"), "note-1"), CryptoError::Kind::tampered);
  EXPECT_EQ(openError(blob, key, "note-2"), CryptoError::Kind::tampered);
  EXPECT_EQ(openError(blob, key, ""), CryptoError::Kind::tampered);

  // Contexts are bytes: precomposed and decomposed spellings differ.
  auto accented = NoteCipher::seal(asBytes("x"), key, "caf\xC3\xA9");
  EXPECT_EQ(openError(accented, key, "cafe\xCC\x81"), CryptoError::Kind::tampered);
}

TEST(NoteCipherTests, FailingRandomSourceIsAKeyDerivationFailure) {
  testing::FailingRandom random;
  (void)testing::expectError<CryptoError>(
      [&] { (void)NoteCipher::seal(asBytes("x"), testing::keyFromSeed("k"), "c", random); },
      CryptoError::Kind::keyDerivationFailed);
}

}  // namespace
}  // namespace ravo
