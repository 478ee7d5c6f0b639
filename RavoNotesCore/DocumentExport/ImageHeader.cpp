#include "RavoNotesCore/DocumentExport/ImageHeader.h"

namespace ravo {

namespace {

std::uint32_t byteAt(std::string_view bytes, std::size_t at) {
  return static_cast<unsigned char>(bytes[at]);
}
std::uint32_t big16(std::string_view b, std::size_t at) {
  return (byteAt(b, at) << 8) | byteAt(b, at + 1);
}
std::uint32_t big32(std::string_view b, std::size_t at) {
  return (big16(b, at) << 16) | big16(b, at + 2);
}
std::uint32_t little16(std::string_view b, std::size_t at) {
  return byteAt(b, at) | (byteAt(b, at + 1) << 8);
}
std::uint32_t little32(std::string_view b, std::size_t at) {
  return little16(b, at) | (little16(b, at + 2) << 16);
}

std::optional<ImageHeader> sized(ImageHeader::Format format, std::int64_t width, std::int64_t height,
                                 int orientation = 1) {
  if (width < 1 || height < 1) return std::nullopt;
  return ImageHeader{format, width, height, orientation};
}

std::optional<ImageHeader> png(std::string_view b) {
  // Signature, then the IHDR chunk: length 13, "IHDR", width, height.
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  const std::uint32_t width = big32(b, 16);
  const std::uint32_t height = big32(b, 20);
  if (width > 0x7fffffffu || height > 0x7fffffffu) return std::nullopt;
  return sized(ImageHeader::Format::png, width, height);
}

// The orientation tag (0x0112) of IFD0 in the TIFF structure of an Exif
// segment; 1 when absent or unusable.
int exifOrientation(std::string_view tiff) {
  if (tiff.size() < 8) return 1;
  const bool little = tiff.substr(0, 2) == "II";
  if (!little && tiff.substr(0, 2) != "MM") return 1;
  auto u16 = [&](std::size_t at) { return little ? little16(tiff, at) : big16(tiff, at); };
  auto u32 = [&](std::size_t at) { return little ? little32(tiff, at) : big32(tiff, at); };
  const std::uint64_t directory = u32(4);
  if (directory + 2 > tiff.size()) return 1;
  const std::uint32_t count = u16(directory);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t entry = directory + 2 + 12ull * i;
    if (entry + 12 > tiff.size()) return 1;
    if (u16(entry) != 0x0112) continue;
    if (u16(entry + 2) != 3) return 1;  // SHORT
    const std::uint32_t value = u16(entry + 8);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

std::optional<ImageHeader> jpeg(std::string_view b) {
  int orientation = 1;
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (byteAt(b, at) != 0xff) return std::nullopt;
    const std::uint32_t marker = byteAt(b, at + 1);
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xd8 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xd9 || marker == 0xda) return std::nullopt;  // end or scan before any frame
    const std::size_t length = big16(b, at + 2);
    if (length < 2 || at + 2 + length > b.size()) return std::nullopt;
    const std::string_view segment = b.substr(at + 4, length - 2);
    if (marker == 0xe1 && segment.substr(0, 6) == std::string_view("Exif\0\0", 6)) {
      orientation = exifOrientation(segment.substr(6));
    }
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) {
      if (segment.size() < 5) return std::nullopt;
      return sized(ImageHeader::Format::jpeg, big16(segment, 3), big16(segment, 1), orientation);
    }
    at += 2 + length;
  }
  return std::nullopt;
}

std::optional<ImageHeader> gif(std::string_view b) {
  if (b.size() < 10) return std::nullopt;
  return sized(ImageHeader::Format::gif, little16(b, 6), little16(b, 8));
}

}  // namespace

std::optional<ImageHeader> ImageHeader::read(std::string_view bytes) {
  if (bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") return png(bytes);
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xff\xd8\xff") return jpeg(bytes);
  if (bytes.substr(0, 6) == "GIF87a" || bytes.substr(0, 6) == "GIF89a") return gif(bytes);
  return std::nullopt;
}

}  // namespace ravo
