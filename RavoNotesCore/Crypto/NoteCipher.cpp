#include "RavoNotesCore/Crypto/NoteCipher.h"

#include <algorithm>

#include "RavoNotesCore/Crypto/internal/AesGcm.h"
#include "RavoNotesCore/Crypto/internal/Randomness.h"

namespace ravo::NoteCipher {
namespace {

using internal::gcmNonceSize;
using internal::gcmTagSize;

constexpr std::size_t keyBoxOffset = 4;
constexpr std::size_t payloadBoxOffset = keyBoxOffset + gcmNonceSize + SymmetricKey::byteCount + gcmTagSize;  // 64

std::vector<std::uint8_t> associatedData(std::string_view context) {
  std::string joined;
  joined.reserve(magic.size() + context.size());
  joined.append(magic).append(context);
  ByteView bytes = asBytes(joined);
  return {bytes.begin(), bytes.end()};
}

}  // namespace

std::vector<std::uint8_t> seal(ByteView payload, const SymmetricKey& vaultKey, std::string_view context,
                               RandomSource& random) {
  static_assert(payloadBoxOffset == 64);
  SymmetricKey dataKey = SymmetricKey::generate(random);
  std::vector<std::uint8_t> aad = associatedData(context);

  std::vector<std::uint8_t> blob(overhead + payload.size());
  std::copy(magic.begin(), magic.end(), blob.begin());
  std::uint8_t* keyBox = blob.data() + keyBoxOffset;
  std::uint8_t* payloadBox = blob.data() + payloadBoxOffset;
  internal::drawRandom(random, {keyBox, gcmNonceSize});
  internal::drawRandom(random, {payloadBox, gcmNonceSize});

  internal::AesGcm(vaultKey).seal(keyBox, aad, dataKey.bytes(), keyBox + gcmNonceSize,
                                  keyBox + gcmNonceSize + SymmetricKey::byteCount);
  internal::AesGcm(dataKey).seal(payloadBox, aad, payload, payloadBox + gcmNonceSize,
                                 payloadBox + gcmNonceSize + payload.size());
  return blob;
}

SecureBytes open(ByteView blob, const SymmetricKey& vaultKey, std::string_view context) {
  if (blob.size() < overhead) throw CryptoError(CryptoError::Kind::malformed);
  if (!std::equal(magic.begin(), magic.end(), blob.begin())) throw CryptoError(CryptoError::Kind::malformed);
  std::vector<std::uint8_t> aad = associatedData(context);

  const std::uint8_t* keyBox = blob.data() + keyBoxOffset;
  SecureBytes rawKey(SymmetricKey::byteCount);
  if (!internal::AesGcm(vaultKey).open(keyBox, aad, {keyBox + gcmNonceSize, SymmetricKey::byteCount},
                                       keyBox + gcmNonceSize + SymmetricKey::byteCount, rawKey.data())) {
    throw CryptoError(CryptoError::Kind::tampered);
  }
  SymmetricKey dataKey = *SymmetricKey::fromBytes(rawKey);

  const std::uint8_t* payloadBox = blob.data() + payloadBoxOffset;
  std::size_t length = blob.size() - overhead;
  SecureBytes payload(length);
  if (!internal::AesGcm(dataKey).open(payloadBox, aad, {payloadBox + gcmNonceSize, length},
                                      payloadBox + gcmNonceSize + length, payload.data())) {
    throw CryptoError(CryptoError::Kind::tampered);
  }
  return payload;
}

}  // namespace ravo::NoteCipher
