#pragma once
// One AES-256-GCM box in the combined form: a random 12-byte nonce, the
// ciphertext, then the 16-byte tag, all in one byte string (28 bytes longer
// than the plaintext). The small formats that seal one record at a time
// (sealed journal records) store this form, usually as Base64.
//
// Both calls are pure functions of their arguments (plus randomness when
// sealing) and may run on any thread at once.
#include <cstdint>
#include <optional>
#include <vector>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Support/Random.h"

namespace ravo::CombinedBox {

inline constexpr std::size_t nonceSize = 12;
inline constexpr std::size_t tagSize = 16;
inline constexpr std::size_t overhead = nonceSize + tagSize;

// Seals plaintext with a fresh nonce and the associated data. Throws
// CryptoError::keyDerivationFailed when the random source fails and
// CryptoError::malformed when the library refuses.
[[nodiscard]] std::vector<std::uint8_t> seal(const SymmetricKey& key, ByteView plaintext, ByteView associatedData,
                                             RandomSource& random = systemRandom());

// The plaintext, or none when the box is shorter than the overhead or does
// not open under the key and associated data. Nothing that fails
// authentication is ever returned. Throws CryptoError::malformed only when
// the library refuses for another reason.
[[nodiscard]] std::optional<SecureBytes> open(const SymmetricKey& key, ByteView combined, ByteView associatedData);

}  // namespace ravo::CombinedBox
