#pragma once
// The first checks of a URL argument and the names a downloaded file gets.
//
// Shared by every surface that adds an attachment from a URL: the command
// line, the MCP server and the HTTPS fetcher itself (before each request and
// each redirect). Pure functions; any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesCore/Network/NetworkGuard.h"

namespace ravo {

// A parsed absolute URL.
struct FetchURL {
  std::string text;    // the absolute form, percent-encoded
  std::string scheme;  // lower-cased
  std::string host;    // percent escapes decoded; IPv6 literals keep their brackets; empty when none
  std::string port;    // empty for the scheme's default
  std::string path;    // percent-encoded

  // Parses an absolute URL as given (characters a URL may not hold in its
  // path, query or fragment are percent-encoded). None when it is no URL.
  [[nodiscard]] static std::optional<FetchURL> parse(std::string_view text);
  // `reference` (such as a Location header) against this URL.
  [[nodiscard]] std::optional<FetchURL> resolving(std::string_view reference) const;
};

inline constexpr std::size_t maxFetchURLBytes = 2048;

// The guard's refusals as the automation surfaces report them: a bad host or
// a refused address is invalid_url, everything else fetch_failed.
[[nodiscard]] AutomationError automationError(const NetworkGuardError& error);

// invalid_url "The URL is longer than 2048 bytes (in its encoded form)".
[[nodiscard]] AutomationError urlTooLongError();

// Trims the argument, refuses an over-long or unparsable one, then
// requireHTTPS. Throws AutomationError.
[[nodiscard]] FetchURL parseFetchURL(const std::string& argument);

// usage "Only https:// URLs are supported" for another scheme; invalid_url
// for a missing host; then the guard's host screen (no lookup).
void requireHTTPS(const FetchURL& url);

// Splits a header value at semicolons outside double quotes; at least one piece.
[[nodiscard]] std::vector<std::string> splitHeaderParameters(std::string_view value);

enum class TextEncoding { utf8, isoLatin1 };
// Decodes %XX escapes; none for a cut-short or non-hexadecimal escape or
// bytes that are not valid in the encoding.
[[nodiscard]] std::optional<std::string> percentDecoded(std::string_view text, TextEncoding encoding);

// The file name a Content-Disposition value suggests (filename* before
// filename), made usable; none when there is no usable one.
[[nodiscard]] std::optional<std::string> filenameFromContentDisposition(const std::optional<std::string>& value);
// The URL's last non-empty path segment, decoded and made usable.
[[nodiscard]] std::optional<std::string> filenameFromURL(const FetchURL& url);

}  // namespace ravo
