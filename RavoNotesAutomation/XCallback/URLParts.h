#pragma once
// A URL cut into its RFC 3986 components without resolving or normalising
// anything, so that joining the parts gives back exactly the text that was
// split. The x-callback code reads requests and builds callback URLs with it.
#include <optional>
#include <string>
#include <string_view>

namespace ravo {

struct URLParts {
  std::optional<std::string> scheme;     // as written, without ":"
  std::optional<std::string> authority;  // after "//", as written
  std::string path;                      // percent-encoded, as written
  std::optional<std::string> query;      // after "?", percent-encoded
  std::optional<std::string> fragment;   // after "#", percent-encoded

  // Splits a URL. None when it holds a character a URL may not hold (white
  // space, controls, non-ASCII, quotes, angle brackets, ...), a "%" not
  // followed by two hexadecimal digits, or a scheme of the wrong form.
  [[nodiscard]] static std::optional<URLParts> split(std::string_view text);

  // The authority without user information and port; empty when none.
  [[nodiscard]] std::string host() const;
  // The URL text of the parts.
  [[nodiscard]] std::string joined() const;
};

namespace url {

// Percent-decodes as UTF-8; none for a malformed escape or invalid UTF-8.
[[nodiscard]] std::optional<std::string> percentDecoded(std::string_view text);
// Every byte outside the unreserved characters of RFC 3986 as "%XX" (upper
// case hexadecimal).
[[nodiscard]] std::string percentEncodedUnreserved(std::string_view text);
// ASCII lower case.
[[nodiscard]] std::string lowercasedASCII(std::string_view text);

}  // namespace url

}  // namespace ravo
