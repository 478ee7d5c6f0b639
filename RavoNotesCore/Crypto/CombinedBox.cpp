#include "RavoNotesCore/Crypto/CombinedBox.h"

#include "RavoNotesCore/Crypto/internal/AesGcm.h"
#include "RavoNotesCore/Crypto/internal/Randomness.h"

namespace ravo::CombinedBox {

static_assert(nonceSize == internal::gcmNonceSize && tagSize == internal::gcmTagSize);

std::vector<std::uint8_t> seal(const SymmetricKey& key, ByteView plaintext, ByteView associatedData,
                               RandomSource& random) {
  std::vector<std::uint8_t> box(overhead + plaintext.size());
  internal::drawRandom(random, {box.data(), nonceSize});
  internal::AesGcm(key).seal(box.data(), associatedData, plaintext, box.data() + nonceSize,
                             box.data() + nonceSize + plaintext.size());
  return box;
}

std::optional<SecureBytes> open(const SymmetricKey& key, ByteView combined, ByteView associatedData) {
  if (combined.size() < overhead) return std::nullopt;
  const std::size_t length = combined.size() - overhead;
  SecureBytes plaintext(length);
  if (!internal::AesGcm(key).open(combined.data(), associatedData, combined.subspan(nonceSize, length),
                                  combined.data() + nonceSize + length, plaintext.data())) {
    return std::nullopt;
  }
  return plaintext;
}

}  // namespace ravo::CombinedBox
