#include "RavoNotesCore/Crypto/internal/Randomness.h"

#include <stdexcept>

#include "RavoNotesCore/Crypto/CryptoError.h"

namespace ravo::internal {

void drawRandom(RandomSource& random, std::span<std::uint8_t> out) {
  try {
    random.fill(out.data(), out.size());
  } catch (const CryptoError&) {
    throw;
  } catch (const std::exception&) {
    throw CryptoError(CryptoError::Kind::keyDerivationFailed);
  }
}

}  // namespace ravo::internal
