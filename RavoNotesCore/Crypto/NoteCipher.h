#pragma once
// The sealed blob: one value that fits in memory, sealed under a caller's
// 256-bit key and bound to a context text (a locked note's payload to the
// note's id, a sync payload to its entity).
//
// Layout (n = payload length; the blob is n + 92 bytes):
//   0       4   magic "QNC1"
//   4       12  nonce of the key box
//   16      32  a fresh 256-bit data key, AES-256-GCM under the caller's key
//   48      16  tag of the key box
//   64      12  nonce of the payload box
//   76      n   the payload, AES-256-GCM under the data key
//   76+n    16  tag of the payload box
// Both boxes use the same associated data: the magic followed directly by
// the context's UTF-8 bytes, taken as given (no normalisation). Nonces and
// the data key are random for every blob.
//
// Both calls are pure functions of their arguments (plus randomness when
// sealing) and may run on any thread at once.
#include <cstdint>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Crypto/CryptoError.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Support/Random.h"

namespace ravo::NoteCipher {

inline constexpr std::string_view magic = "QNC1";
inline constexpr std::size_t overhead = 92;

// Seals payload. Throws CryptoError::keyDerivationFailed when the random
// source fails and CryptoError::malformed when the sealed form cannot be made.
[[nodiscard]] std::vector<std::uint8_t> seal(ByteView payload, const SymmetricKey& vaultKey, std::string_view context,
                                             RandomSource& random = systemRandom());

// Opens a blob. Throws CryptoError only: malformed (shorter than 92 bytes,
// another magic, a key box that does not hold 32 bytes) or tampered (wrong
// key, wrong context, any changed or cut byte after the magic). Nothing that
// fails authentication is ever returned.
[[nodiscard]] SecureBytes open(ByteView blob, const SymmetricKey& vaultKey, std::string_view context);

}  // namespace ravo::NoteCipher
