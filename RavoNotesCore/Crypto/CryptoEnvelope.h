#pragma once
// The notes-password envelope: the vault key (the one random key that seals
// locked notes, their attachments and snapshots) kept at rest under a key
// derived from the notes password with PBKDF2-HMAC-SHA256.
//
// JSON form (stored in `crypto_envelope`, carried by sync):
//   {"version":1,"kdf":"pbkdf2-sha256","salt":"<Base64, 16 bytes>",
//    "iterations":600000,"wrappedVaultKey":"<Base64, 60 bytes>","hint":"..."}
// "wrappedVaultKey" is the AES-256-GCM combined box (12-byte nonce, 32-byte
// ciphertext, 16-byte tag) with ProtocolLabels::envelope as associated data.
// "hint" is left out when there is none. Key order carries no meaning.
// "keyCheck" (Base64, 32 bytes) is the HMAC-SHA256 of keyIdentityLabel under
// the vault key: it lets a cached vault key be matched to its envelope
// without the password. It reveals nothing of the key. Envelopes written
// elsewhere may lack it; readers take it as optional.
//
// The password is normalised to NFC before derivation, so precomposed and
// decomposed spellings of one password are the same password. Changing the
// password re-wraps the same vault key; nothing sealed under it changes.
//
// Values are plain; every operation is a pure function of its inputs (plus
// fresh randomness) and may run on any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Crypto/CryptoError.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Support/Random.h"

namespace ravo {

struct CryptoEnvelope {
  static constexpr std::int64_t defaultIterations = 600'000;
  static constexpr std::int64_t minimumIterations = 100'000;
  static constexpr std::int64_t maximumIterations = 10'000'000;
  static constexpr std::size_t maxHintLength = 200;  // grapheme clusters
  static constexpr std::size_t saltLength = 16;
  static constexpr std::string_view kdfName = "pbkdf2-sha256";
  // The fixed text whose HMAC under a vault key identifies that key. Frozen.
  static constexpr std::string_view keyIdentityLabel = "ravo.vaultkey-identity.1";
  static_assert(keyIdentityLabel.size() == 24);

  std::int64_t version = 1;
  std::string kdf{kdfName};
  std::vector<std::uint8_t> salt;
  std::int64_t iterations = defaultIterations;
  std::vector<std::uint8_t> wrappedVaultKey;
  std::optional<std::string> hint;
  std::optional<std::vector<std::uint8_t>> keyCheck;

  struct Created;

  // A new vault key wrapped under password. Throws CryptoError: emptyPassword,
  // keyDerivationFailed (random source or PBKDF2 failed), malformed.
  [[nodiscard]] static Created create(std::string_view password, std::optional<std::string_view> hint,
                                      RandomSource& random = systemRandom());

  // The vault key. Throws CryptoError: malformed (version, kdf, salt length or
  // iteration count out of bounds, checked before any derivation; a wrapped
  // key that is no box or no 32-byte key), wrongPassword, keyDerivationFailed.
  [[nodiscard]] SymmetricKey unwrap(std::string_view password) const;

  // A new envelope holding the same vault key under newPassword (new salt,
  // default iterations). emptyPassword is checked before the old password is
  // tried; otherwise everything unwrap throws. This envelope is unchanged.
  [[nodiscard]] CryptoEnvelope rewrapped(std::string_view oldPassword, std::string_view newPassword,
                                         std::optional<std::string_view> hint,
                                         RandomSource& random = systemRandom()) const;

  // One line: the non-empty lines joined by one space, white space (space
  // separators and tab) trimmed at both ends, at most maxHintLength grapheme
  // clusters, trimmed again. Nothing when empty.
  [[nodiscard]] static std::optional<std::string> cleanedHint(std::optional<std::string_view> hint);
  // The stored hint cleaned once more (another device may not have cleaned it).
  [[nodiscard]] std::optional<std::string> shownHint() const { return cleanedHint(hint); }

  // The key-identity code of a vault key, and whether two keys are one key
  // by that code (constant-time).
  [[nodiscard]] static std::vector<std::uint8_t> keyIdentity(const SymmetricKey& vaultKey);
  [[nodiscard]] static bool sameKey(const SymmetricKey& held, const SymmetricKey& candidate);
  // Whether this envelope's keyCheck names `vaultKey`; nothing when the
  // envelope carries no keyCheck.
  [[nodiscard]] std::optional<bool> confirmsKey(const SymmetricKey& vaultKey) const;

  // The JSON form above. Decoding requires every key but "hint" with the right
  // JSON type and strict Base64; it checks nothing else (unwrap does). Throws
  // DecodingError.
  [[nodiscard]] std::string json() const;
  [[nodiscard]] static CryptoEnvelope fromJSON(std::string_view text);

  // The building blocks, exposed for the password lifecycle and tests.
  [[nodiscard]] static CryptoEnvelope wrapVaultKey(const SymmetricKey& vaultKey, std::string_view password,
                                                   std::int64_t iterations, RandomSource& random);
  [[nodiscard]] SymmetricKey unwrapVaultKey(std::string_view password, std::int64_t lowestIterations,
                                            std::int64_t highestIterations) const;
  // PBKDF2-HMAC-SHA256 over the NFC form of password. Throws keyDerivationFailed.
  [[nodiscard]] static SymmetricKey deriveKey(std::string_view password, ByteView salt, std::int64_t iterations);

  friend bool operator==(const CryptoEnvelope&, const CryptoEnvelope&) = default;
};

struct CryptoEnvelope::Created {
  CryptoEnvelope envelope;
  SymmetricKey vaultKey;
};

}  // namespace ravo
