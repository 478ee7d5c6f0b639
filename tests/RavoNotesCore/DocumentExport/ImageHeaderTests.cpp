#include <gtest/gtest.h>

#include "DocumentImages.h"
#include "RavoNotesCore/DocumentExport/ImageHeader.h"

namespace ravo {
namespace {

using Format = ImageHeader::Format;
using testing::gifOf;
using testing::jpegOf;
using testing::pngOf;

TEST(ImageHeaderTest, ReadsFormatSizeAndOrientation) {
  struct Case {
    const char* label;
    std::string bytes;
    std::optional<ImageHeader> expected;
  };
  const std::string jpeg = jpegOf(640, 480, 6);
  const std::vector<Case> cases = {
      {"png", pngOf(1200, 800), ImageHeader{Format::png, 1200, 800, 1}},
      {"jpeg without exif", jpegOf(640, 480), ImageHeader{Format::jpeg, 640, 480, 1}},
      {"jpeg rotated, big-endian exif", jpeg, ImageHeader{Format::jpeg, 640, 480, 6}},
      {"jpeg mirrored, little-endian exif", jpegOf(10, 20, 2, true), ImageHeader{Format::jpeg, 10, 20, 2}},
      {"jpeg with an orientation out of range", jpegOf(10, 20, 9), ImageHeader{Format::jpeg, 10, 20, 1}},
      {"gif", gifOf(7, 9), ImageHeader{Format::gif, 7, 9, 1}},
      {"png of zero width", pngOf(0, 5), std::nullopt},
      {"png cut short", pngOf(3, 3).substr(0, 20), std::nullopt},
      {"jpeg cut inside the exif segment", jpeg.substr(0, 20), std::nullopt},
      {"jpeg with a segment longer than the file", jpeg.substr(0, jpeg.size() - 15), std::nullopt},
      {"jpeg scan before any frame", std::string("\xff\xd8\xff\xda\x00\x02", 6), std::nullopt},
      {"not an image", "<svg/>", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.label);
    EXPECT_EQ(ImageHeader::read(row.bytes), row.expected);
  }
}

// Every prefix of a good header is read without running past its end.
TEST(ImageHeaderTest, TruncationNeverReadsPastTheBytes) {
  for (const std::string& bytes : {pngOf(5, 5), jpegOf(5, 5, 3), gifOf(5, 5)}) {
    for (std::size_t length = 0; length < bytes.size(); ++length) {
      const std::string prefix = bytes.substr(0, length);
      (void)ImageHeader::read(prefix);
    }
  }
}

}  // namespace
}  // namespace ravo
