#pragma once
// Picture headers for the document writers' tests: just enough of a PNG,
// JPEG or GIF for a header reader, with a chosen size and orientation.
#include <cstdint>
#include <string>

namespace ravo::testing {

inline std::string big16(std::uint32_t v) {
  return {static_cast<char>((v >> 8) & 0xff), static_cast<char>(v & 0xff)};
}
inline std::string big32(std::uint32_t v) {
  return big16(v >> 16) + big16(v & 0xffff);
}

inline std::string pngOf(std::uint32_t width, std::uint32_t height) {
  return std::string("\x89PNG\r\n\x1a\n", 8) + big32(13) + "IHDR" + big32(width) + big32(height) +
         std::string("\x08\x02\x00\x00\x00", 5) + big32(0) + big32(0) + "IEND" + big32(0xae426082);
}

// A JPEG whose Exif segment (big- or little-endian TIFF) carries
// `orientation`, then a baseline frame header; 0 leaves the Exif out.
inline std::string jpegOf(std::uint32_t width, std::uint32_t height, int orientation = 0, bool littleEndian = false) {
  std::string out("\xff\xd8", 2);
  if (orientation != 0) {
    auto u16 = [&](std::uint32_t v) { return littleEndian ? std::string{char(v & 0xff), char(v >> 8)} : big16(v); };
    auto u32 = [&](std::uint32_t v) { return littleEndian ? u16(v & 0xffff) + u16(v >> 16) : big32(v); };
    const std::string tiff = std::string(littleEndian ? "II" : "MM") + u16(42) + u32(8) + u16(2) + u16(0x0100) +
                             u16(3) + u32(1) + u16(width) + u16(0) +  // image width, ignored
                             u16(0x0112) + u16(3) + u32(1) + u16(static_cast<std::uint32_t>(orientation)) + u16(0) +
                             u32(0);
    const std::string segment = std::string("Exif\0\0", 6) + tiff;
    out += std::string("\xff\xe1", 2) + big16(static_cast<std::uint32_t>(segment.size() + 2)) + segment;
  }
  out += std::string("\xff\xc0", 2) + big16(17) + std::string("\x08", 1) + big16(height) + big16(width) +
         std::string("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01", 10);
  out += std::string("\xff\xd9", 2);
  return out;
}

inline std::string gifOf(std::uint16_t width, std::uint16_t height) {
  return std::string("GIF89a") + char(width & 0xff) + char(width >> 8) + char(height & 0xff) + char(height >> 8) +
         std::string("\x00\x00\x00;", 4);
}

}  // namespace ravo::testing
