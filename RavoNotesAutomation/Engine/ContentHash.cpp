#include "RavoNotesAutomation/Engine/ContentHash.h"

#include "RavoNotesCore/Crypto/Digest.h"

namespace ravo {

std::string contentHash(std::string_view text) {
  const auto digest = crypto::sha256(text);
  return crypto::hexLower(digest.data(), 4).substr(0, 7);
}

std::string contentHash(std::string_view text, ByteRange range) {
  return contentHash(text.substr(static_cast<std::size_t>(range.start), static_cast<std::size_t>(range.length())));
}

}  // namespace ravo
