#include "RavoNotesCore/Crypto/CryptoEnvelope.h"

#include <openssl/evp.h>
#include <unicode/uchar.h>

#include <nlohmann/json.hpp>

#include "RavoNotesCore/Crypto/Hmac.h"
#include "RavoNotesCore/Crypto/ProtocolLabels.h"
#include "RavoNotesCore/Crypto/internal/AesGcm.h"
#include "RavoNotesCore/Crypto/internal/Randomness.h"
#include "RavoNotesCore/Support/Base64.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/DecodingError.h"
#include "RavoNotesCore/Text/JSONReader.h"

namespace ravo {
namespace {

using internal::gcmNonceSize;
using internal::gcmTagSize;
constexpr std::size_t wrappedKeyLength = gcmNonceSize + SymmetricKey::byteCount + gcmTagSize;

[[noreturn]] void fail(CryptoError::Kind kind) {
  throw CryptoError(kind);
}

// The NFC form of a password, wiped when dropped.
class NormalizedPassword {
 public:
  explicit NormalizedPassword(std::string_view password) : text_(unicode::nfc(password)) {}
  ~NormalizedPassword() { wipeString(text_); }
  NormalizedPassword(const NormalizedPassword&) = delete;
  NormalizedPassword& operator=(const NormalizedPassword&) = delete;
  [[nodiscard]] const std::string& text() const { return text_; }

 private:
  std::string text_;
};

bool isLineBreak(char32_t c) {
  return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isHintSpace(char32_t c) {
  return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::u32string trimHintSpace(std::u32string text) {
  std::size_t begin = 0;
  while (begin < text.size() && isHintSpace(text[begin])) ++begin;
  std::size_t end = text.size();
  while (end > begin && isHintSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::int64_t integerMember(const nlohmann::json& object, const char* key) {
  const nlohmann::json& value = jsonMember(object, key);
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= INT64_MAX) return value.get<std::int64_t>();
  throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected an integer for \"") + key + "\"");
}

std::string textMember(const nlohmann::json& object, const char* key) {
  const nlohmann::json& value = jsonMember(object, key);
  if (!value.is_string()) {
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected a string for \"") + key + "\"");
  }
  return value.get<std::string>();
}

std::vector<std::uint8_t> bytesMember(const nlohmann::json& object, const char* key) {
  auto decoded = base64::decodeStrict(textMember(object, key));
  if (!decoded) {
    throw DecodingError(DecodingError::Kind::dataCorrupted, std::string("\"") + key + "\" is not valid Base64");
  }
  return std::move(*decoded);
}

}  // namespace

SymmetricKey CryptoEnvelope::deriveKey(std::string_view password, ByteView salt, std::int64_t iterations) {
  if (iterations < 1 || iterations > maximumIterations) fail(CryptoError::Kind::keyDerivationFailed);
  NormalizedPassword normalized(password);
  SecureBytes derived(SymmetricKey::byteCount);
  if (PKCS5_PBKDF2_HMAC(normalized.text().data(), static_cast<int>(normalized.text().size()), salt.data(),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), EVP_sha256(),
                        static_cast<int>(derived.size()), derived.data()) != 1) {
    fail(CryptoError::Kind::keyDerivationFailed);
  }
  return *SymmetricKey::fromBytes(derived);
}

CryptoEnvelope CryptoEnvelope::wrapVaultKey(const SymmetricKey& vaultKey, std::string_view password,
                                            std::int64_t iterations, RandomSource& random) {
  CryptoEnvelope envelope;
  envelope.salt.resize(saltLength);
  internal::drawRandom(random, envelope.salt);
  envelope.iterations = iterations;
  SymmetricKey passwordKey = deriveKey(password, envelope.salt, iterations);

  envelope.wrappedVaultKey.resize(wrappedKeyLength);
  std::uint8_t* box = envelope.wrappedVaultKey.data();
  internal::drawRandom(random, {box, gcmNonceSize});
  internal::AesGcm(passwordKey)
      .seal(box, asBytes(ProtocolLabels::envelope), vaultKey.bytes(), box + gcmNonceSize,
            box + gcmNonceSize + SymmetricKey::byteCount);
  envelope.keyCheck = keyIdentity(vaultKey);
  return envelope;
}

std::vector<std::uint8_t> CryptoEnvelope::keyIdentity(const SymmetricKey& vaultKey) {
  crypto::HmacCode code = crypto::hmacSha256(vaultKey.bytes(), asBytes(keyIdentityLabel));
  return {code.begin(), code.end()};
}

bool CryptoEnvelope::sameKey(const SymmetricKey& held, const SymmetricKey& candidate) {
  crypto::HmacCode code = crypto::hmacSha256(held.bytes(), asBytes(keyIdentityLabel));
  return crypto::verifyHmacSha256(candidate.bytes(), asBytes(keyIdentityLabel), code);
}

std::optional<bool> CryptoEnvelope::confirmsKey(const SymmetricKey& vaultKey) const {
  if (!keyCheck) return std::nullopt;
  return crypto::verifyHmacSha256(vaultKey.bytes(), asBytes(keyIdentityLabel), *keyCheck);
}

CryptoEnvelope::Created CryptoEnvelope::create(std::string_view password, std::optional<std::string_view> hint,
                                               RandomSource& random) {
  if (password.empty()) fail(CryptoError::Kind::emptyPassword);
  static_assert(defaultIterations >= 1 && defaultIterations <= maximumIterations);
  SymmetricKey vaultKey = SymmetricKey::generate(random);
  CryptoEnvelope envelope = wrapVaultKey(vaultKey, password, defaultIterations, random);
  envelope.hint = cleanedHint(hint);
  return Created{std::move(envelope), vaultKey};
}

SymmetricKey CryptoEnvelope::unwrapVaultKey(std::string_view password, std::int64_t lowestIterations,
                                            std::int64_t highestIterations) const {
  // Every parameter is checked before the (slow) derivation runs, so an
  // envelope cannot make us spend more than the highest count.
  if (version != 1) fail(CryptoError::Kind::malformed);
  if (kdf != kdfName) fail(CryptoError::Kind::malformed);
  if (salt.size() != saltLength) fail(CryptoError::Kind::malformed);
  if (iterations < lowestIterations || iterations > highestIterations) fail(CryptoError::Kind::malformed);

  SymmetricKey passwordKey = deriveKey(password, salt, iterations);
  if (wrappedVaultKey.size() < internal::gcmBoxOverhead) fail(CryptoError::Kind::malformed);
  std::size_t length = wrappedVaultKey.size() - internal::gcmBoxOverhead;
  SecureBytes raw(length);
  const std::uint8_t* box = wrappedVaultKey.data();
  if (!internal::AesGcm(passwordKey)
           .open(box, asBytes(ProtocolLabels::envelope), {box + gcmNonceSize, length}, box + gcmNonceSize + length,
                 raw.data())) {
    fail(CryptoError::Kind::wrongPassword);
  }
  auto key = SymmetricKey::fromBytes(raw);
  if (!key) fail(CryptoError::Kind::malformed);
  return *key;
}

SymmetricKey CryptoEnvelope::unwrap(std::string_view password) const {
  return unwrapVaultKey(password, minimumIterations, maximumIterations);
}

CryptoEnvelope CryptoEnvelope::rewrapped(std::string_view oldPassword, std::string_view newPassword,
                                         std::optional<std::string_view> hint, RandomSource& random) const {
  if (newPassword.empty()) fail(CryptoError::Kind::emptyPassword);
  SymmetricKey vaultKey = unwrap(oldPassword);
  CryptoEnvelope envelope = wrapVaultKey(vaultKey, newPassword, defaultIterations, random);
  envelope.hint = cleanedHint(hint);
  return envelope;
}

std::optional<std::string> CryptoEnvelope::cleanedHint(std::optional<std::string_view> hint) {
  std::u32string scalars = unicode::scalars(hint.value_or(std::string_view{}));
  std::u32string joined;
  std::u32string piece;
  auto flush = [&] {
    if (piece.empty()) return;
    if (!joined.empty()) joined += U' ';
    joined += piece;
    piece.clear();
  };
  for (char32_t c : scalars) {
    if (isLineBreak(c)) {
      flush();
    } else {
      piece += c;
    }
  }
  flush();
  std::string cut = unicode::prefixGraphemes(unicode::fromScalars(trimHintSpace(joined)), maxHintLength);
  std::string result = unicode::fromScalars(trimHintSpace(unicode::scalars(cut)));
  if (result.empty()) return std::nullopt;
  return result;
}

std::string CryptoEnvelope::json() const {
  nlohmann::json object = {
      {"version", version},
      {"kdf", kdf},
      {"salt", base64::encode(salt)},
      {"iterations", iterations},
      {"wrappedVaultKey", base64::encode(wrappedVaultKey)},
  };
  if (hint) object["hint"] = *hint;
  if (keyCheck) object["keyCheck"] = base64::encode(*keyCheck);
  return object.dump();
}

CryptoEnvelope CryptoEnvelope::fromJSON(std::string_view text) {
  nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
  if (object.is_discarded()) throw DecodingError(DecodingError::Kind::dataCorrupted, "the envelope is not valid JSON");
  if (!object.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected an object");
  CryptoEnvelope envelope;
  envelope.version = integerMember(object, "version");
  envelope.kdf = textMember(object, "kdf");
  envelope.salt = bytesMember(object, "salt");
  envelope.iterations = integerMember(object, "iterations");
  envelope.wrappedVaultKey = bytesMember(object, "wrappedVaultKey");
  auto hint = object.find("hint");
  if (hint != object.end() && !hint->is_null()) {
    if (!hint->is_string()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected a string for \"hint\"");
    envelope.hint = hint->get<std::string>();
  }
  auto keyCheck = object.find("keyCheck");
  if (keyCheck != object.end() && !keyCheck->is_null()) envelope.keyCheck = bytesMember(object, "keyCheck");
  return envelope;
}

}  // namespace ravo
