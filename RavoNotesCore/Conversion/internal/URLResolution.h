#pragma once
// Resolving a relative reference against a base address (RFC 3986, section
// 5.2), enough for picture sources: no normalisation beyond removing dot
// segments, and nothing for text holding characters a URL may not hold.
#include <optional>
#include <string>
#include <string_view>

namespace ravo::HTMLToMarkdown::internal {

struct ParsedURL {
  std::optional<std::string> scheme;  // lower-cased
  std::optional<std::string> authority;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  [[nodiscard]] std::string host() const;  // the authority without user information and port
  [[nodiscard]] std::string text() const;
};

// Nothing when `text` holds a space, a control character or one of
// "\"<>\\^`{|}" or a non-ASCII byte, or when its scheme is malformed.
[[nodiscard]] std::optional<ParsedURL> parseURL(std::string_view text);
// `reference` resolved against `base`; nothing when either does not parse or
// the base has no scheme.
[[nodiscard]] std::optional<ParsedURL> resolveURL(std::string_view reference, std::string_view base);

}  // namespace ravo::HTMLToMarkdown::internal
