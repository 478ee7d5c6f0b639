#pragma once
// HMAC-SHA256 with a constant-time check.
#include <array>
#include <cstdint>

#include "RavoNotesCore/Crypto/SecretBytes.h"

namespace ravo::crypto {

using HmacCode = std::array<std::uint8_t, 32>;

[[nodiscard]] HmacCode hmacSha256(ByteView key, ByteView data);
// True when `code` is the HMAC-SHA256 of data under key; compares in constant time.
[[nodiscard]] bool verifyHmacSha256(ByteView key, ByteView data, ByteView code);

}  // namespace ravo::crypto
