#pragma once
// Draws from a RandomSource for the sealing formats, turning a failure of the
// source into CryptoError::keyDerivationFailed.
#include <cstdint>
#include <span>

#include "RavoNotesCore/Support/Random.h"

namespace ravo::internal {

void drawRandom(RandomSource& random, std::span<std::uint8_t> out);

}  // namespace ravo::internal
