#pragma once
// Opening a chunk-sealed file into memory, refusing one whose plaintext is
// larger than the caller's limit before anything is decrypted. Part of the
// ChunkedCipher family; it sits here because its refusal is a
// NotePrivacyError.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "RavoNotesCore/Crypto/ChunkedCipher.h"

namespace ravo::ChunkedCipher {

// The whole plaintext. Throws CryptoError::truncated when the file's size is
// unreadable or under 88 bytes (checked first), NotePrivacyError
// attachmentTooLarge when the plaintext is longer than maximumBytes (equal is
// accepted), then whatever VerifiedReader throws.
[[nodiscard]] SecureBytes decrypt(const std::filesystem::path& input, const SymmetricKey& keyEncryptionKey,
                                  std::string_view context, std::uint64_t maximumBytes,
                                  FileSystem& files = realFileSystem());

}  // namespace ravo::ChunkedCipher
