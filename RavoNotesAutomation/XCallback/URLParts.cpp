#include "RavoNotesAutomation/XCallback/URLParts.h"

#include "RavoNotesCore/Text/LinkDestination.h"

namespace ravo {
namespace {

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUnreserved(char c) {
  return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Characters a URL may hold outside its escapes ("#" is left to the split).
bool isURLCharacter(char c) {
  static constexpr std::string_view others = ":/?[]@!$&'()*+,;=%";
  return isUnreserved(c) || others.find(c) != std::string_view::npos;
}

bool validScheme(std::string_view scheme) {
  if (scheme.empty() || !isAlpha(scheme.front())) return false;
  for (char c : scheme) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

// Every character allowed and every "%" followed by two hexadecimal digits.
bool wellFormed(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!isURLCharacter(c)) return false;
    if (c == '%' && (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))) return false;
  }
  return true;
}

}  // namespace

std::optional<URLParts> URLParts::split(std::string_view text) {
  URLParts parts;
  std::string_view rest = text;
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    const std::string_view fragment = rest.substr(hash + 1);
    if (fragment.find('#') != std::string_view::npos || !wellFormed(fragment)) return std::nullopt;
    parts.fragment = std::string(fragment);
    rest = rest.substr(0, hash);
  }
  if (!wellFormed(rest)) return std::nullopt;
  if (const std::size_t question = rest.find('?'); question != std::string_view::npos) {
    parts.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  // A scheme ends at the first ":" that comes before any "/".
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && rest.substr(0, colon).find('/') == std::string_view::npos) {
    const std::string_view scheme = rest.substr(0, colon);
    if (!validScheme(scheme)) return std::nullopt;
    parts.scheme = std::string(scheme);
    rest = rest.substr(colon + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    parts.authority = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  if (!parts.authority && rest.find_first_of("[]") != std::string_view::npos) return std::nullopt;
  parts.path = std::string(rest);
  return parts;
}

std::string URLParts::host() const {
  if (!authority) return {};
  std::string_view hostPort = *authority;
  if (const std::size_t at = hostPort.rfind('@'); at != std::string_view::npos) hostPort.remove_prefix(at + 1);
  if (hostPort.starts_with('[')) {
    const std::size_t close = hostPort.find(']');
    return std::string(hostPort.substr(0, close == std::string_view::npos ? hostPort.size() : close + 1));
  }
  return std::string(hostPort.substr(0, hostPort.find(':')));
}

std::string URLParts::joined() const {
  std::string text;
  if (scheme) text += *scheme + ":";
  if (authority) text += "//" + *authority;
  text += path;
  if (query) text += "?" + *query;
  if (fragment) text += "#" + *fragment;
  return text;
}

namespace url {

std::optional<std::string> percentDecoded(std::string_view text) {
  return LinkDestination::removingPercentEncoding(text);
}

std::string percentEncodedUnreserved(std::string_view text) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (isUnreserved(c)) {
      out += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += digits[byte >> 4];
      out += digits[byte & 0x0F];
    }
  }
  return out;
}

std::string lowercasedASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace url

}  // namespace ravo
