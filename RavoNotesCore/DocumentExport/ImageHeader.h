#pragma once
// Reads what the document writers need of a picture from its header alone,
// without decoding pixels: the format, the pixel size and the EXIF
// orientation. PNG (IHDR), JPEG (the first frame header, and the orientation
// tag of an Exif APP1 segment) and GIF (the logical screen). Input is
// untrusted: every offset is checked against the bytes, and anything short,
// malformed or of another format gives nothing.
#include <cstdint>
#include <optional>
#include <string_view>

namespace ravo {

struct ImageHeader {
  enum class Format { png, jpeg, gif };
  Format format = Format::png;
  std::int64_t width = 0;   // pixels, at least 1
  std::int64_t height = 0;  // pixels, at least 1
  int orientation = 1;      // EXIF 1 ... 8; 1 (upright) when absent or invalid
  friend bool operator==(const ImageHeader&, const ImageHeader&) = default;

  [[nodiscard]] static std::optional<ImageHeader> read(std::string_view bytes);
};

}  // namespace ravo
