#pragma once
// The cryptography under sealed journal records: AES-256-GCM in the combined
// form (12-byte nonce, ciphertext, 16-byte tag) written as standard Base64,
// the associated data, and the record digests.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravo {
class SymmetricKey;
}

namespace ravo::journal_internal {

// Base64 of the combined form, sealed under a fresh random nonce. Throws
// JournalProtectionError::authenticationFailed when the library refuses.
[[nodiscard]] std::string seal(const SymmetricKey& key, std::string_view plaintext, std::string_view associatedData);
// The plaintext, or none when the Base64 is not strict, the combined form is
// too short, or the box does not open under the key and associated data.
[[nodiscard]] std::optional<std::string> open(const SymmetricKey& key, std::string_view base64,
                                              std::string_view associatedData);

// Compact JSON array [label, noteId, domain], "/" written as "\/".
[[nodiscard]] std::string associatedData(std::string_view noteId, std::string_view domain);
// Standard Base64 (44 characters) of the SHA-256 of the bytes.
[[nodiscard]] std::string recordDigest(std::string_view stored);

// HMAC-SHA-256 of the bytes under a key derived by HKDF-SHA-256 from `key`
// with the salt and info texts.
[[nodiscard]] std::array<std::uint8_t, 32> keyedDigest(const SymmetricKey& key, std::string_view bytes,
                                                       std::string_view salt, std::string_view info);

}  // namespace ravo::journal_internal
