#include "RavoNotesCore/Crypto/Hmac.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "RavoNotesCore/Crypto/CryptoError.h"

namespace ravo::crypto {

HmacCode hmacSha256(ByteView key, ByteView data) {
  HmacCode code{};
  unsigned int length = 0;
  static const std::uint8_t empty = 0;
  if (HMAC(EVP_sha256(), key.empty() ? &empty : key.data(), static_cast<int>(key.size()),
           data.empty() ? &empty : data.data(), data.size(), code.data(), &length) == nullptr ||
      length != code.size()) {
    throw CryptoError(CryptoError::Kind::malformed);
  }
  return code;
}

bool verifyHmacSha256(ByteView key, ByteView data, ByteView code) {
  HmacCode expected = hmacSha256(key, data);
  return code.size() == expected.size() && CRYPTO_memcmp(expected.data(), code.data(), expected.size()) == 0;
}

}  // namespace ravo::crypto
