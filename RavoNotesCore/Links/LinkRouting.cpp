#include "RavoNotesCore/Links/LinkRouting.h"

#include <unicode/uchar.h>
#include <unicode/uidna.h>

#include <memory>

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

constexpr std::string_view kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~";
constexpr std::string_view kSubDelims = "!$&'()*+,;=";
constexpr std::size_t kBearIdLimit = 128;
constexpr std::size_t kBearHeaderLimit = 256;

bool isAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHex(char c) {
  return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
int hexValue(char c) {
  if (isDigit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

std::string percentEncoded(unsigned char byte) {
  static constexpr char digits[] = "0123456789ABCDEF";
  return {'%', digits[byte >> 4], digits[byte & 0xF]};
}

// A URL split into its parts (RFC 3986), each part already in its ASCII form.
struct ParsedURL {
  std::string scheme;  // lower case
  bool hasAuthority = false;
  std::optional<std::string> user;
  std::optional<std::string> password;
  std::string host;
  std::optional<std::string> port;
  std::string path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  [[nodiscard]] std::string text() const {
    std::string out = scheme + ":";
    if (hasAuthority) {
      out += "//";
      if (user) {
        out += *user;
        if (password) out += ":" + *password;
        out += "@";
      }
      out += host;
      if (port) out += ":" + *port;
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
  }
};

// Path, query and fragment: characters a URL may hold stay, "%" must start
// an escape, and anything else that is printable (non-ASCII letters, "<",
// "|", ...) is percent-encoded. Controls and spaces make the text no URL,
// as a browser's address field would not take them either.
std::optional<std::string> encodedTail(std::string_view part) {
  std::string out;
  for (std::size_t i = 0; i < part.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(part[i]);
    if (c <= 0x20 || c == 0x7F) return std::nullopt;
    if (c == '%') {
      if (i + 2 >= part.size() || !isHex(part[i + 1]) || !isHex(part[i + 2])) return std::nullopt;
      out += part.substr(i, 3);
      i += 2;
      continue;
    }
    bool allowed = c < 0x80 && (kUnreserved.find(static_cast<char>(c)) != std::string_view::npos ||
                                kSubDelims.find(static_cast<char>(c)) != std::string_view::npos ||
                                std::string_view(":@/?").find(static_cast<char>(c)) != std::string_view::npos);
    out += allowed ? std::string(1, static_cast<char>(c)) : percentEncoded(c);
  }
  return out;
}

// User information and port: only URL characters and escapes.
bool isPlainComponent(std::string_view part, std::string_view extra) {
  for (std::size_t i = 0; i < part.size(); ++i) {
    char c = part[i];
    if (c == '%') {
      if (i + 2 >= part.size() || !isHex(part[i + 1]) || !isHex(part[i + 2])) return false;
      i += 2;
    } else if (kUnreserved.find(c) == std::string_view::npos && kSubDelims.find(c) == std::string_view::npos &&
               extra.find(c) == std::string_view::npos) {
      return false;
    }
  }
  return true;
}

// The ASCII form of a host: a bracketed IP literal, or a registered name
// (an international one through IDNA). Nothing when it is neither.
std::optional<std::string> asciiHost(std::string_view host) {
  if (!host.empty() && host.front() == '[') {
    if (host.back() != ']') return std::nullopt;
    for (char c : host.substr(1, host.size() - 2)) {
      if (!isHex(c) && c != ':' && c != '.') return std::nullopt;
    }
    return std::string(host);
  }
  bool ascii = true;
  for (char c : host) {
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  }
  if (ascii) {
    return isPlainComponent(host, "") ? std::optional<std::string>(host) : std::nullopt;
  }
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UIDNA, decltype(&uidna_close)> idna(
      uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status), &uidna_close);
  if (U_FAILURE(status)) return std::nullopt;
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  std::string out(host.size() * 4 + 64, '\0');
  int32_t length = uidna_nameToASCII_UTF8(idna.get(), host.data(), static_cast<int32_t>(host.size()), out.data(),
                                          static_cast<int32_t>(out.size()), &info, &status);
  if (U_FAILURE(status) || info.errors != 0 || length <= 0) return std::nullopt;
  out.resize(static_cast<std::size_t>(length));
  return out;
}

std::optional<ParsedURL> parseURL(std::string_view text) {
  if (!unicode::isValidUtf8(text)) return std::nullopt;
  std::size_t colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return std::nullopt;
  ParsedURL url;
  for (char c : text.substr(0, colon)) {
    if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    url.scheme += static_cast<char>(isAlpha(c) ? (c | 0x20) : c);
  }
  std::string_view rest = text.substr(colon + 1);
  if (std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
    std::optional<std::string> fragment = encodedTail(rest.substr(hash + 1));
    if (!fragment) return std::nullopt;
    url.fragment = std::move(*fragment);
    rest = rest.substr(0, hash);
  }
  if (std::size_t mark = rest.find('?'); mark != std::string_view::npos) {
    std::optional<std::string> query = encodedTail(rest.substr(mark + 1));
    if (!query) return std::nullopt;
    url.query = std::move(*query);
    rest = rest.substr(0, mark);
  }
  if (rest.starts_with("//")) {
    url.hasAuthority = true;
    rest.remove_prefix(2);
    std::size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
      std::string_view userInfo = authority.substr(0, at);
      authority.remove_prefix(at + 1);
      std::size_t split = userInfo.find(':');
      std::string_view user = userInfo.substr(0, split);
      if (!isPlainComponent(user, "")) return std::nullopt;
      url.user = std::string(user);
      if (split != std::string_view::npos) {
        std::string_view password = userInfo.substr(split + 1);
        if (!isPlainComponent(password, ":")) return std::nullopt;
        url.password = std::string(password);
      }
    }
    std::size_t portColon = authority.rfind(':');
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
      std::string_view port = authority.substr(portColon + 1);
      for (char c : port) {
        if (!isDigit(c)) return std::nullopt;
      }
      url.port = std::string(port);
      authority = authority.substr(0, portColon);
    }
    std::optional<std::string> host = asciiHost(authority);
    if (!host) return std::nullopt;
    url.host = std::move(*host);
  }
  std::optional<std::string> path = encodedTail(rest);
  if (!path) return std::nullopt;
  url.path = std::move(*path);
  return url;
}

std::optional<std::string> percentDecoded(std::string_view part) {
  std::string out;
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == '%') {
      // Escapes were checked when the URL was parsed.
      out += static_cast<char>(hexValue(part[i + 1]) * 16 + hexValue(part[i + 2]));
      i += 2;
    } else {
      out += part[i];
    }
  }
  if (!unicode::isValidUtf8(out)) return std::nullopt;
  return out;
}

bool holdsControlCharacter(std::string_view text) {
  for (char32_t scalar : unicode::scalars(text)) {
    int8_t type = u_charType(static_cast<UChar32>(scalar));
    if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return true;
  }
  return false;
}

std::string lowercasedASCII(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  }
  return out;
}

std::string bearEncoded(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (kUnreserved.find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += percentEncoded(static_cast<unsigned char>(c));
    }
  }
  return out;
}

LinkAction bearAction(const ParsedURL& url) {
  if (lowercasedASCII(url.host) != "x-callback-url" || lowercasedASCII(url.path) != "/open-note") {
    return URLAction::Ignore{};
  }
  if (url.user || url.password || url.port || url.fragment) return URLAction::Ignore{};
  if (!url.query || url.query->empty()) return URLAction::Ignore{};
  std::optional<std::string> id;
  std::optional<std::string> header;
  std::string_view query = *url.query;
  while (true) {
    std::size_t amp = query.find('&');
    std::string_view item = query.substr(0, amp);
    std::size_t equals = item.find('=');
    std::optional<std::string> name = percentDecoded(item.substr(0, equals));
    std::optional<std::string> value;
    if (equals != std::string_view::npos) {
      value = percentDecoded(item.substr(equals + 1));
      if (!value) return URLAction::Ignore{};
    }
    if (!name) return URLAction::Ignore{};
    if (*name == "id") {
      if (id) return URLAction::Ignore{};
      id = std::move(value);
    } else if (*name == "header") {
      if (header) return URLAction::Ignore{};
      header = value.value_or("");
    } else {
      return URLAction::Ignore{};
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  if (!id || id->empty()) return URLAction::Ignore{};
  if (unicode::graphemeCount(*id) > kBearIdLimit || holdsControlCharacter(*id)) return URLAction::Ignore{};
  if (header &&
      (header->empty() || unicode::graphemeCount(*header) > kBearHeaderLimit || holdsControlCharacter(*header))) {
    return URLAction::Ignore{};
  }
  std::string fallback = "bear://x-callback-url/open-note?id=" + bearEncoded(*id);
  if (header) fallback += "&header=" + bearEncoded(*header);
  if (!parseURL(fallback)) return URLAction::Ignore{};
  return URLAction::OpenBearNote{std::move(*id), std::move(header), std::move(fallback)};
}

}  // namespace

LinkAction LinkRouting::action(std::string_view linkText) {
  if (!unicode::isValidUtf8(linkText)) return URLAction::Ignore{};
  std::string trimmed = unicode::trimmed(linkText);
  std::optional<ParsedURL> url = parseURL(trimmed);
  if (!url) return URLAction::Ignore{};
  if (url->scheme == "http" || url->scheme == "https") {
    if (!url->hasAuthority || url->host.empty()) return URLAction::Ignore{};
    return URLAction::OpenExternally{url->text()};
  }
  if (url->scheme == "mailto") {
    if (trimmed.size() <= std::string_view("mailto:").size()) return URLAction::Ignore{};
    return URLAction::OpenExternally{url->text()};
  }
  if (url->scheme == "bear") return bearAction(*url);
  return URLAction::Ignore{};
}

}  // namespace ravo
