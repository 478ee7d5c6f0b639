#pragma once
// HKDF-SHA256 (RFC 5869: extract, then expand) over OpenSSL 3.
#include "RavoNotesCore/Crypto/SecretBytes.h"

namespace ravo::crypto {

// A 256-bit key derived from the input key material with the salt and info
// bytes (either may be empty). Throws CryptoError::keyDerivationFailed when
// the library refuses.
[[nodiscard]] SymmetricKey hkdfSha256(ByteView inputKeyMaterial, ByteView salt, ByteView info);

}  // namespace ravo::crypto
