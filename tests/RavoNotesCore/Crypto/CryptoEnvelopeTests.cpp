#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "CryptoTestSupport.h"
#include "RavoNotesCore/Crypto/CryptoEnvelope.h"
#include "RavoNotesCore/Crypto/ProtocolLabels.h"
#include "RavoNotesCore/Crypto/internal/AesGcm.h"
#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo {
namespace {

using testing::hexOf;
constexpr std::int64_t fast = CryptoEnvelope::minimumIterations;

template <class Call>
CryptoError::Kind cryptoError(Call call) {
  try {
    call();
  } catch (const CryptoError& error) {
    return error.kind;
  }
  ADD_FAILURE() << "no CryptoError";
  return CryptoError::Kind::tampered;
}

// A fast envelope (the lowest accepted count) around a known key.
CryptoEnvelope fastEnvelope(const SymmetricKey& vaultKey, std::string_view password) {
  return CryptoEnvelope::wrapVaultKey(vaultKey, password, fast, systemRandom());
}

TEST(CryptoEnvelopeTests, DerivationMatchesPublishedPbkdf2Vector) {
  // PBKDF2-HMAC-SHA256("passwd", "salt", 1 round): first 32 bytes.
  auto key = CryptoEnvelope::deriveKey("passwd", asBytes("salt"), 1);
  EXPECT_EQ(hexOf(key.bytes()), "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
}

TEST(CryptoEnvelopeTests, KnownAnswerEnvelope) {
  testing::SeededRandom random("envelope");
  auto vaultKey = testing::keyFromSeed("vault");
  auto envelope = CryptoEnvelope::wrapVaultKey(vaultKey, "correct horse", fast, random);
  EXPECT_EQ(
      envelope.json(),
      "{\"iterations\":100000,\"kdf\":\"pbkdf2-sha256\",\"keyCheck\":\"C1dXqQm45Bq1pVre5QzVHQ6XWCrJeDN1oNxDs0Cyj94=\","
      "\"salt\":\"L683DmMBT0nwJUPSPoksOg==\",\"version\":1,"
      "\"wrappedVaultKey\":\"L01YqmnNMT0iMjVnLu762QJMZCNgFROXnLi1ZJHsZi0z8E4LoihRKjjIcY48Pi2mIapiV/dFzS9byhw7\"}");

  // The wrapped key is a GCM box under the derived key with the envelope label as AAD.
  auto passwordKey = CryptoEnvelope::deriveKey("correct horse", envelope.salt, fast);
  ByteView box = envelope.wrappedVaultKey;
  auto opened = testing::referenceOpen(passwordKey.bytes(), box.first(12), asBytes(ProtocolLabels::envelope),
                                       box.subspan(12, 32), box.subspan(44, 16));
  ASSERT_TRUE(opened);
  EXPECT_EQ(hexOf(*opened), hexOf(vaultKey.bytes()));
}

TEST(CryptoEnvelopeTests, CreateUnwrapAndWrongPassword) {
  auto created = CryptoEnvelope::create("hunter2", std::nullopt);
  const CryptoEnvelope& envelope = created.envelope;
  EXPECT_EQ(envelope.version, 1);
  EXPECT_EQ(envelope.kdf, "pbkdf2-sha256");
  EXPECT_EQ(envelope.salt.size(), 16u);
  EXPECT_EQ(envelope.iterations, 600'000);
  EXPECT_EQ(envelope.wrappedVaultKey.size(), 60u);
  auto json = nlohmann::json::parse(envelope.json());
  EXPECT_FALSE(json.contains("hint"));
  EXPECT_TRUE(json["salt"].is_string());
  EXPECT_TRUE(json["wrappedVaultKey"].is_string());
  EXPECT_EQ(CryptoEnvelope::fromJSON(envelope.json()), envelope);

  EXPECT_TRUE(envelope.unwrap("hunter2") == created.vaultKey);
  EXPECT_EQ(cryptoError([&] { (void)envelope.unwrap("hunter3"); }), CryptoError::Kind::wrongPassword);
}

TEST(CryptoEnvelopeTests, UnicodeSpellingsOfOnePasswordAgree) {
  auto vaultKey = testing::keyFromSeed("v");
  const std::string precomposed = "p\xC3\xA4ss";  // "päss" with U+00E4
  const std::string decomposed = "pa\xCC\x88ss";  // "a" + U+0308
  EXPECT_TRUE(fastEnvelope(vaultKey, precomposed).unwrap(decomposed) == vaultKey);
  EXPECT_TRUE(fastEnvelope(vaultKey, decomposed).unwrap(precomposed) == vaultKey);
}

// Every parameter is refused before a derivation runs: an envelope asking for
// more rounds than allowed costs nothing (a derivation of 10^9 rounds would
// take minutes).
TEST(CryptoEnvelopeTests, ParametersAreCheckedBeforeDeriving) {
  auto vaultKey = testing::keyFromSeed("v");
  const CryptoEnvelope good = fastEnvelope(vaultKey, "pw");
  struct Case {
    const char* name;
    void (*change)(CryptoEnvelope&);
  };
  const Case cases[] = {
      {"version 2", [](CryptoEnvelope& e) { e.version = 2; }},
      {"version 0", [](CryptoEnvelope& e) { e.version = 0; }},
      {"kdf in capitals", [](CryptoEnvelope& e) { e.kdf = "PBKDF2-SHA256"; }},
      {"salt of 15", [](CryptoEnvelope& e) { e.salt.pop_back(); }},
      {"salt of 17", [](CryptoEnvelope& e) { e.salt.push_back(0); }},
      {"99,999 rounds", [](CryptoEnvelope& e) { e.iterations = 99'999; }},
      {"10,000,001 rounds", [](CryptoEnvelope& e) { e.iterations = 10'000'001; }},
      {"10^9 rounds", [](CryptoEnvelope& e) { e.iterations = 1'000'000'000; }},
      {"2^32 + 100,000 rounds", [](CryptoEnvelope& e) { e.iterations = (std::int64_t{1} << 32) + 100'000; }},
      {"negative rounds", [](CryptoEnvelope& e) { e.iterations = -600'000; }},
      {"wrapped key of 27", [](CryptoEnvelope& e) { e.wrappedVaultKey.resize(27); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CryptoEnvelope changed = good;
    c.change(changed);
    EXPECT_EQ(cryptoError([&] { (void)changed.unwrap("pw"); }), CryptoError::Kind::malformed);
  }
}

TEST(CryptoEnvelopeTests, ChangedWrappedKeyIsAWrongPassword) {
  auto vaultKey = testing::keyFromSeed("v");
  const CryptoEnvelope good = fastEnvelope(vaultKey, "pw");
  for (std::size_t offset : {0u, 11u, 12u, 43u, 44u, 59u}) {
    SCOPED_TRACE(offset);
    CryptoEnvelope changed = good;
    changed.wrappedVaultKey[offset] ^= 0x80;
    EXPECT_EQ(cryptoError([&] { (void)changed.unwrap("pw"); }), CryptoError::Kind::wrongPassword);
  }
  // A box that opens, but to 31 bytes, is no vault key.
  CryptoEnvelope shortKey = good;
  auto passwordKey = CryptoEnvelope::deriveKey("pw", good.salt, fast);
  shortKey.wrappedVaultKey.assign(12 + 31 + 16, 7);
  internal::AesGcm(passwordKey)
      .seal(shortKey.wrappedVaultKey.data(), asBytes(ProtocolLabels::envelope), ByteView(vaultKey.bytes()).first(31),
            shortKey.wrappedVaultKey.data() + 12, shortKey.wrappedVaultKey.data() + 43);
  EXPECT_EQ(cryptoError([&] { (void)shortKey.unwrap("pw"); }), CryptoError::Kind::malformed);
}

TEST(CryptoEnvelopeTests, Rewrapping) {
  auto vaultKey = testing::keyFromSeed("v");
  const CryptoEnvelope old = fastEnvelope(vaultKey, "old");
  EXPECT_EQ(cryptoError([&] { (void)old.rewrapped("wrong", "", std::nullopt); }), CryptoError::Kind::emptyPassword);
  EXPECT_EQ(cryptoError([&] { (void)old.rewrapped("wrong", "new", std::nullopt); }), CryptoError::Kind::wrongPassword);

  CryptoEnvelope renewed = old.rewrapped("old", "new", "  my\ncat  ");
  EXPECT_EQ(renewed.iterations, CryptoEnvelope::defaultIterations);
  EXPECT_NE(renewed.salt, old.salt);
  EXPECT_EQ(renewed.hint, std::optional<std::string>("my cat"));
  EXPECT_TRUE(renewed.unwrap("new") == vaultKey);
  EXPECT_EQ(cryptoError([&] { (void)renewed.unwrap("old"); }), CryptoError::Kind::wrongPassword);
  EXPECT_TRUE(old.unwrap("old") == vaultKey) << "the original envelope is unchanged";
}

// The key check names the wrapped key without the password, and tells two
// keys apart.
TEST(CryptoEnvelopeTests, KeyCheckIdentifiesTheVaultKey) {
  auto vaultKey = testing::keyFromSeed("v");
  auto otherKey = testing::keyFromSeed("w");
  CryptoEnvelope envelope = fastEnvelope(vaultKey, "pw");
  EXPECT_EQ(envelope.confirmsKey(vaultKey), std::optional<bool>(true));
  EXPECT_EQ(envelope.confirmsKey(otherKey), std::optional<bool>(false));
  EXPECT_TRUE(CryptoEnvelope::sameKey(vaultKey, testing::keyFromSeed("v")));
  EXPECT_FALSE(CryptoEnvelope::sameKey(vaultKey, otherKey));
  envelope.keyCheck.reset();
  EXPECT_EQ(envelope.confirmsKey(vaultKey), std::nullopt);
  EXPECT_FALSE(nlohmann::json::parse(envelope.json()).contains("keyCheck"));
}

TEST(CryptoEnvelopeTests, CreateRefusals) {
  EXPECT_EQ(cryptoError([] { (void)CryptoEnvelope::create("", "hint"); }), CryptoError::Kind::emptyPassword);
  testing::FailingRandom random;
  EXPECT_EQ(cryptoError([&] { (void)CryptoEnvelope::create("pw", std::nullopt, random); }),
            CryptoError::Kind::keyDerivationFailed);
}

TEST(CryptoEnvelopeTests, HintCleaning) {
  const std::string twoHundredOneA(201, 'a');
  struct Case {
    std::optional<std::string> hint;
    std::optional<std::string> cleaned;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt},
      {"", std::nullopt},
      {" \n\t\r\n \u2028 ", std::nullopt},
      {"first\nsecond", "first second"},
      {"  lead\n inner \r\n\r\ntrail  ", "lead  inner  trail"},
      {"a\u2029b\u0085c\x0B"
       "d\x0C"
       "e\re",
       "a b c d e e"},
      {"keep   inner   runs", "keep   inner   runs"},
      {"\u00A0\u3000nbsp\u00A0", "nbsp"},
      {std::string(250, 'x'), std::string(200, 'x')},
      {std::string(198, 'y') + "   tail", std::string(198, 'y')},
      // Grapheme clusters, not bytes or scalars: 201 "e" + acute accent.
      {[] {
         std::string s;
         for (int i = 0; i < 201; ++i) s += "e\xCC\x81";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 200; ++i) s += "e\xCC\x81";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hint.value_or("<none>"));
    EXPECT_EQ(CryptoEnvelope::cleanedHint(c.hint), c.cleaned);
  }
  CryptoEnvelope stored;
  stored.hint = "written\nelsewhere  ";
  EXPECT_EQ(stored.shownHint(), std::optional<std::string>("written elsewhere"));
}

TEST(CryptoEnvelopeTests, JsonDecodingIsStrict) {
  auto vaultKey = testing::keyFromSeed("v");
  CryptoEnvelope envelope = fastEnvelope(vaultKey, "pw");
  envelope.hint = "cat";
  const auto good = nlohmann::json::parse(envelope.json());
  EXPECT_EQ(good["hint"], "cat");

  // Keys in any order decode to the same value.
  std::string reordered =
      "{\"wrappedVaultKey\":" + good["wrappedVaultKey"].dump() +
      ",\"iterations\":100000,\"salt\":" + good["salt"].dump() +
      ",\"kdf\":\"pbkdf2-sha256\",\"version\":1,\"hint\":\"cat\",\"keyCheck\":" + good["keyCheck"].dump() +
      ",\"unknown\":[1]}";
  EXPECT_EQ(CryptoEnvelope::fromJSON(reordered), envelope);

  struct Case {
    const char* name;
    void (*change)(nlohmann::json&);
  };
  const Case cases[] = {
      {"no version", [](nlohmann::json& j) { j.erase("version"); }},
      {"no kdf", [](nlohmann::json& j) { j.erase("kdf"); }},
      {"no salt", [](nlohmann::json& j) { j.erase("salt"); }},
      {"no iterations", [](nlohmann::json& j) { j.erase("iterations"); }},
      {"no wrapped key", [](nlohmann::json& j) { j.erase("wrappedVaultKey"); }},
      {"version as text", [](nlohmann::json& j) { j["version"] = "1"; }},
      {"iterations as fraction", [](nlohmann::json& j) { j["iterations"] = 100000.5; }},
      {"kdf as number", [](nlohmann::json& j) { j["kdf"] = 1; }},
      {"hint as number", [](nlohmann::json& j) { j["hint"] = 5; }},
      {"salt with a line break",
       [](nlohmann::json& j) {
         std::string s = j["salt"];
         j["salt"] = s.substr(0, 4) + "\n" + s.substr(4);
       }},
      {"salt without padding",
       [](nlohmann::json& j) {
         std::string s = j["salt"];
         j["salt"] = s.substr(0, s.find('='));
       }},
      {"salt as bytes array",
       [](nlohmann::json& j) {
         j["salt"] = nlohmann::json::array({1, 2});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    nlohmann::json changed = good;
    c.change(changed);
    EXPECT_THROW((void)CryptoEnvelope::fromJSON(changed.dump()), DecodingError);
  }
  EXPECT_THROW((void)CryptoEnvelope::fromJSON("[1]"), DecodingError);
  EXPECT_THROW((void)CryptoEnvelope::fromJSON("{"), DecodingError);
}

}  // namespace
}  // namespace ravo
