#include "RavoNotesCore/Database/RecordID.h"

#include <array>
#include <cstdint>
#include <cstdio>

#include "RavoNotesCore/Crypto/Digest.h"

namespace ravo {

std::string newTimeOrderedID(Date time) {
  std::int64_t signedMillis = millisecondsSince1970(time);
  std::uint64_t millis = signedMillis < 0 ? 0 : std::uint64_t(signedMillis);
  std::array<std::uint8_t, 16> bytes{};
  for (int i = 0; i < 6; ++i) bytes[i] = std::uint8_t(millis >> (8 * (5 - i)));
  crypto::randomBytes(bytes.data() + 6, 10);
  bytes[6] = std::uint8_t((bytes[6] & 0x0f) | 0x70);
  bytes[8] = std::uint8_t((bytes[8] & 0x3f) | 0x80);
  std::string text;
  text.reserve(36);
  static const char* hex = "0123456789abcdef";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += hex[bytes[i] >> 4];
    text += hex[bytes[i] & 15];
  }
  return text;
}

}  // namespace ravo
