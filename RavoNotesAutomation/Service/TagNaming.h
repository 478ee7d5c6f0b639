#pragma once
// Tag paths and their written tokens as the automation layer shows them.
#include <optional>
#include <string>
#include <string_view>

namespace ravo::service_detail {

struct TagToken {
  std::string path;   // normalised: components trimmed, inner blanks collapsed, empty ones dropped
  std::string token;  // "#path", or "#path#" when the name needs the closed form
};

// The normalised path and token of a tag path as a user wrote it; none when
// the path is empty or cannot be written as exactly one tag.
[[nodiscard]] std::optional<TagToken> tagToken(std::string_view path);
// The token, or "#" + path when none can be built.
[[nodiscard]] std::string tokenOrFallback(std::string_view path);
// The tag key: NFC, case-folded without a locale, NFC again.
[[nodiscard]] std::string tagKey(std::string_view path);

}  // namespace ravo::service_detail
