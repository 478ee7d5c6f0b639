// The sealed blob: raw input never crashes the opener, and a sealed value
// changed in any way never opens. Only the untouched blob gives its payload.
#include <cstdlib>

#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "sealing_fuzz_support.h"

using namespace ravo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const SymmetricKey key = fuzzing::fixedKey(7);
  try {
    (void)NoteCipher::open({data, size}, key, "note");
    std::abort();  // random bytes cannot authenticate
  } catch (const CryptoError&) {
  }

  std::string payload(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 64));
  fuzzing::CountingRandom random;
  auto blob = NoteCipher::seal(asBytes(payload), key, "note", random);
  std::string original(blob.begin(), blob.end());
  std::string changed = fuzzing::mutate(original, data, size);
  try {
    auto opened = NoteCipher::open(asBytes(changed), key, "note");
    if (changed != original || asText(opened) != payload) std::abort();
  } catch (const CryptoError&) {
    if (changed == original) std::abort();
  }
  return 0;
}
