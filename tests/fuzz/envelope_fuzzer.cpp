// The notes-password envelope: any text decodes or fails cleanly, a decoded
// envelope round-trips through its JSON, and an envelope whose key material
// was changed never unwraps to a key.
#include <cstdlib>

#include "RavoNotesCore/Crypto/CryptoEnvelope.h"
#include "RavoNotesCore/Text/DecodingError.h"
#include "sealing_fuzz_support.h"

using namespace ravo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    CryptoEnvelope decoded = CryptoEnvelope::fromJSON(text);
    if (!(CryptoEnvelope::fromJSON(decoded.json()) == decoded)) std::abort();
    (void)decoded.shownHint();
    // One round keeps runs fast; every other count is refused before deriving.
    (void)decoded.unwrapVaultKey("pw", 1, 1);
  } catch (const DecodingError&) {
  } catch (const CryptoError&) {
  }

  // A genuine one-round envelope, its JSON changed by the input.
  static const SymmetricKey vaultKey = fuzzing::fixedKey(3);
  static const CryptoEnvelope genuine = [] {
    fuzzing::CountingRandom random;
    return CryptoEnvelope::wrapVaultKey(vaultKey, "pw", 1, random);
  }();
  static const std::string genuineText = genuine.json();
  std::string changed = fuzzing::mutate(genuineText, data, size);
  try {
    CryptoEnvelope envelope = CryptoEnvelope::fromJSON(changed);
    SymmetricKey key = envelope.unwrapVaultKey("pw", 1, 1);
    bool sameMaterial = envelope.salt == genuine.salt && envelope.wrappedVaultKey == genuine.wrappedVaultKey &&
                        envelope.iterations == genuine.iterations && envelope.version == genuine.version &&
                        envelope.kdf == genuine.kdf;
    if (!sameMaterial || !(key == vaultKey)) std::abort();
  } catch (const DecodingError&) {
  } catch (const CryptoError&) {
  }
  return 0;
}
