#pragma once
// Options shared by the exports of notes, and the image types they embed.
#include <optional>
#include <string>
#include <string_view>

namespace ravo {

struct ExportOptions {
  bool keepTags = false;
  bool includeAttachments = false;
  bool embedImages = false;
  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;
};

namespace ExportImageType {
// "image/png", "image/jpeg", "image/gif", "image/webp" or "image/svg+xml" by
// the name's extension (any letter case); none for any other name.
[[nodiscard]] std::optional<std::string> mimeType(std::string_view filename);
}  // namespace ExportImageType

}  // namespace ravo
