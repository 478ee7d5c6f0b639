#include "RavoNotesCore/Session/internal/SessionIds.h"

#include <array>
#include <cstdint>

#include "RavoNotesCore/Crypto/Digest.h"

namespace ravo::session_internal {

std::string upperCaseUUID() {
  std::array<std::uint8_t, 16> bytes{};
  crypto::randomBytes(bytes.data(), bytes.size());
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(hex[bytes[i] >> 4]);
    out.push_back(hex[bytes[i] & 0xF]);
  }
  return out;
}

}  // namespace ravo::session_internal
