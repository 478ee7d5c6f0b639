#include "RavoNotesCore/Crypto/CryptoError.h"

namespace ravo {

std::string_view CryptoError::caseName() const {
  switch (kind) {
    case Kind::wrongPassword:
      return "wrongPassword";
    case Kind::tampered:
      return "tampered";
    case Kind::truncated:
      return "truncated";
    case Kind::malformed:
      return "malformed";
    case Kind::keyDerivationFailed:
      return "keyDerivationFailed";
    case Kind::emptyPassword:
      return "emptyPassword";
  }
  return "unknown";
}

std::string CryptoError::description() const {
  return "crypto error: " + std::string(caseName());
}

}  // namespace ravo
