#include "RavoNotesAutomation/Service/FetchURL.h"

#include <memory>

#include "RavoNotesAutomation/Service/AttachmentWrites.h"
#include "RavoNotesAutomation/Service/internal/CurlLibrary.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

struct URLHandleDeleter {
  void operator()(CURLU* handle) const { curl().urlCleanup(handle); }
};
using URLHandle = std::unique_ptr<CURLU, URLHandleDeleter>;

std::optional<std::string> part(CURLU* handle, CURLUPart which, unsigned int flags = 0) {
  char* value = nullptr;
  if (curl().urlGet(handle, which, &value, flags) != CURLUE_OK || value == nullptr) return std::nullopt;
  std::string text(value);
  curl().free(value);
  return text;
}

bool isSchemeStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isSchemeChar(char c) {
  return isSchemeStart(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// The scheme in front of the first ":" (RFC 3986 letters), or none.
std::optional<std::string> schemeOf(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isSchemeStart(text[0])) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    if (!isSchemeChar(text[i])) return std::nullopt;
  }
  std::string scheme(text.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return scheme;
}

bool needsEscape(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' || c == '`' || c == '{' ||
         c == '|' || c == '}';
}

// Percent-encodes what a URL may not hold after its authority, so that a
// pasted URL with spaces or letters outside ASCII still parses.
std::string escapedAfterAuthority(std::string_view text) {
  std::size_t start = 0;
  if (const std::size_t slashes = text.find("://"); slashes != std::string_view::npos) {
    start = text.find_first_of("/?#", slashes + 3);
    if (start == std::string_view::npos) return std::string(text);
  }
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out(text.substr(0, start));
  for (const char ch : text.substr(start)) {
    const auto c = static_cast<unsigned char>(ch);
    if (needsEscape(c)) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<FetchURL> fromHandle(CURLU* handle) {
  FetchURL url;
  auto text = part(handle, CURLUPART_URL);
  auto scheme = part(handle, CURLUPART_SCHEME);
  if (!text || !scheme) return std::nullopt;
  url.text = std::move(*text);
  url.scheme = std::move(*scheme);
  url.host = part(handle, CURLUPART_HOST, CURLU_URLDECODE).value_or("");
  url.port = part(handle, CURLUPART_PORT).value_or("");
  url.path = part(handle, CURLUPART_PATH).value_or("/");
  return url;
}

constexpr unsigned int parseFlags = CURLU_NON_SUPPORT_SCHEME | CURLU_ALLOW_SPACE;

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string trimmedSpacesAndTabs(std::string_view text) {
  const std::u32string scalars = unicode::scalars(text);
  const auto blank = [](char32_t c) { return c == '\t' || (unicode::isWhitespace(c) && !unicode::isNewline(c)); };
  std::size_t first = 0;
  std::size_t last = scalars.size();
  while (first < last && blank(scalars[first])) ++first;
  while (last > first && blank(scalars[last - 1])) --last;
  return unicode::fromScalars(std::u32string_view(scalars).substr(first, last - first));
}

std::string asciiLowercased(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

}  // namespace

std::optional<FetchURL> FetchURL::parse(std::string_view text) {
  if (!schemeOf(text)) return std::nullopt;
  URLHandle handle(curl().url());
  if (!handle) return std::nullopt;
  const std::string escaped = escapedAfterAuthority(text);
  if (curl().urlSet(handle.get(), CURLUPART_URL, escaped.c_str(), parseFlags) != CURLUE_OK) return std::nullopt;
  return fromHandle(handle.get());
}

std::optional<FetchURL> FetchURL::resolving(std::string_view reference) const {
  URLHandle handle(curl().url());
  if (!handle) return std::nullopt;
  if (curl().urlSet(handle.get(), CURLUPART_URL, text.c_str(), parseFlags) != CURLUE_OK) return std::nullopt;
  const std::string escaped = escapedAfterAuthority(reference);
  if (curl().urlSet(handle.get(), CURLUPART_URL, escaped.c_str(), parseFlags) != CURLUE_OK) return std::nullopt;
  return fromHandle(handle.get());
}

AutomationError automationError(const NetworkGuardError& error) {
  const bool invalid =
      error.kind == NetworkGuardError::Kind::invalidHost || error.kind == NetworkGuardError::Kind::refused;
  return AutomationError(invalid ? ErrorCode::invalidURL : ErrorCode::fetchFailed, error.description());
}

AutomationError urlTooLongError() {
  return AutomationError(ErrorCode::invalidURL,
                         "The URL is longer than " + std::to_string(maxFetchURLBytes) + " bytes (in its encoded form)");
}

FetchURL parseFetchURL(const std::string& argument) {
  const std::string trimmed = unicode::trimmed(argument);
  if (trimmed.size() > maxFetchURLBytes) throw urlTooLongError();
  const auto scheme = schemeOf(trimmed);
  if (!scheme) throw AutomationError(ErrorCode::invalidURL, "Invalid URL: " + argument);
  // Another scheme is refused for what it is, even where it does not parse
  // as a URL with an authority (mailto:, data:).
  if (*scheme != "https") throw AutomationError(ErrorCode::usage, "Only https:// URLs are supported");
  auto url = FetchURL::parse(trimmed);
  if (!url) throw AutomationError(ErrorCode::invalidURL, "Invalid URL: " + argument);
  if (url->text.size() > maxFetchURLBytes) throw urlTooLongError();
  requireHTTPS(*url);
  return *url;
}

void requireHTTPS(const FetchURL& url) {
  if (asciiLowercased(url.scheme) != "https") {
    throw AutomationError(ErrorCode::usage, "Only https:// URLs are supported");
  }
  if (url.host.empty()) throw AutomationError(ErrorCode::invalidURL, "Invalid URL: " + url.text);
  try {
    (void)NetworkGuard::screen(url.host);
  } catch (const NetworkGuardError& error) {
    throw automationError(error);
  }
}

std::vector<std::string> splitHeaderParameters(std::string_view value) {
  std::vector<std::string> pieces(1);
  bool quoted = false;
  bool escaped = false;
  for (const char c : value) {
    if (escaped) {
      pieces.back() += c;
      escaped = false;
    } else if (c == '"') {
      pieces.back() += c;
      quoted = !quoted;
    } else if (c == '\\' && quoted) {
      pieces.back() += c;
      escaped = true;
    } else if (c == ';' && !quoted) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

std::optional<std::string> percentDecoded(std::string_view text, TextEncoding encoding) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      bytes += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hexValue(text[i + 1]);
    const int low = hexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (encoding == TextEncoding::utf8) {
    if (!unicode::isValidUtf8(bytes)) return std::nullopt;
    return bytes;
  }
  std::u32string scalars;
  for (const char c : bytes) scalars.push_back(static_cast<unsigned char>(c));
  return unicode::fromScalars(scalars);
}

std::optional<std::string> filenameFromContentDisposition(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  const std::vector<std::string> pieces = splitHeaderParameters(*value);
  std::optional<std::string> extended;
  std::optional<std::string> plain;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    const std::size_t equals = pieces[i].find('=');
    if (equals == std::string::npos) continue;
    const std::string name = asciiLowercased(trimmedSpacesAndTabs(pieces[i].substr(0, equals)));
    const std::string parameter = trimmedSpacesAndTabs(pieces[i].substr(equals + 1));
    if (name == "filename*") {
      const std::size_t first = parameter.find('\'');
      const std::size_t second = first == std::string::npos ? first : parameter.find('\'', first + 1);
      if (second == std::string::npos) continue;
      const TextEncoding encoding =
          asciiLowercased(parameter.substr(0, first)) == "iso-8859-1" ? TextEncoding::isoLatin1 : TextEncoding::utf8;
      extended = percentDecoded(std::string_view(parameter).substr(second + 1), encoding);
    } else if (name == "filename") {
      if (parameter.size() > 1 && parameter.front() == '"' && parameter.back() == '"') {
        std::string inner = parameter.substr(1, parameter.size() - 2);
        std::string unescaped;
        for (std::size_t k = 0; k < inner.size(); ++k) {
          if (inner[k] == '\\' && k + 1 < inner.size() && inner[k + 1] == '"') {
            unescaped += '"';
            ++k;
          } else {
            unescaped += inner[k];
          }
        }
        plain = std::move(unescaped);
      } else {
        plain = parameter;
      }
    }
  }
  if (auto name = sanitizedFilename(extended)) return name;
  return sanitizedFilename(plain);
}

std::optional<std::string> filenameFromURL(const FetchURL& url) {
  std::string last;
  std::size_t start = 0;
  while (start <= url.path.size()) {
    const std::size_t slash = url.path.find('/', start);
    const std::size_t stop = slash == std::string::npos ? url.path.size() : slash;
    if (stop > start) last = url.path.substr(start, stop - start);
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  if (last.empty()) return std::nullopt;
  return sanitizedFilename(percentDecoded(last, TextEncoding::utf8).value_or(last));
}

}  // namespace ravo
