#include "RavoNotesCore/Conversion/internal/URLResolution.h"

#include <vector>

namespace ravo::HTMLToMarkdown::internal {

namespace {

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAllowedByte(unsigned char c) {
  if (c <= 0x20 || c >= 0x7F) return false;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return false;
    default:
      return true;
  }
}

std::string removeDotSegments(std::string_view path) {
  std::vector<std::string_view> output;
  std::string_view in = path;
  bool absolute = in.starts_with('/');
  bool trailingSlash = false;
  std::size_t i = absolute ? 1 : 0;
  while (i <= in.size()) {
    std::size_t slash = in.find('/', i);
    std::string_view segment = in.substr(i, slash == std::string_view::npos ? std::string_view::npos : slash - i);
    bool last = slash == std::string_view::npos;
    if (segment == ".") {
      trailingSlash = last;
    } else if (segment == "..") {
      if (!output.empty()) output.pop_back();
      trailingSlash = last;
    } else {
      output.push_back(segment);
      trailingSlash = false;
    }
    if (last) break;
    i = slash + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t k = 0; k < output.size(); ++k) {
    if (k > 0) out.push_back('/');
    out += output[k];
  }
  if (trailingSlash && !out.ends_with('/')) out.push_back('/');
  return out;
}

std::string merge(const ParsedURL& base, std::string_view referencePath) {
  if (base.authority && base.path.empty()) return "/" + std::string(referencePath);
  std::size_t slash = base.path.rfind('/');
  if (slash == std::string::npos) return std::string(referencePath);
  return base.path.substr(0, slash + 1) + std::string(referencePath);
}

}  // namespace

std::string ParsedURL::host() const {
  if (!authority) return {};
  std::string_view rest = *authority;
  std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.starts_with('[')) {
    std::size_t close = rest.find(']');
    return std::string(close == std::string_view::npos ? rest : rest.substr(0, close + 1));
  }
  std::size_t colon = rest.find(':');
  return std::string(rest.substr(0, colon));
}

std::string ParsedURL::text() const {
  std::string out;
  if (scheme) out += *scheme + ":";
  if (authority) out += "//" + *authority;
  out += path;
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::optional<ParsedURL> parseURL(std::string_view text) {
  for (char c : text) {
    if (!isAllowedByte(static_cast<unsigned char>(c)) && c != '#') return std::nullopt;
  }
  ParsedURL url;
  std::string_view rest = text;
  std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment = std::string(rest.substr(hash + 1));
    if (url.fragment->find('#') != std::string::npos) return std::nullopt;
    rest = rest.substr(0, hash);
  }
  std::size_t schemeEnd = rest.find_first_of(":/?");
  if (schemeEnd != std::string_view::npos && rest[schemeEnd] == ':') {
    std::string_view scheme = rest.substr(0, schemeEnd);
    if (scheme.empty() || !isAsciiLetter(scheme.front())) return std::nullopt;
    std::string lowered;
    for (char c : scheme) {
      if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return std::nullopt;
      lowered.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
    }
    url.scheme = lowered;
    rest.remove_prefix(schemeEnd + 1);
  }
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    std::size_t end = rest.find_first_of("/?");
    url.authority = std::string(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  }
  std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    url.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  url.path = std::string(rest);
  return url;
}

std::optional<ParsedURL> resolveURL(std::string_view reference, std::string_view base) {
  std::optional<ParsedURL> r = parseURL(reference);
  std::optional<ParsedURL> b = parseURL(base);
  if (!r || !b || !b->scheme) return std::nullopt;
  ParsedURL t;
  if (r->scheme) {
    t = *r;
    t.path = removeDotSegments(r->path);
  } else {
    t.scheme = b->scheme;
    if (r->authority) {
      t.authority = r->authority;
      t.path = removeDotSegments(r->path);
      t.query = r->query;
    } else {
      t.authority = b->authority;
      if (r->path.empty()) {
        t.path = b->path;
        t.query = r->query ? r->query : b->query;
      } else {
        t.path = removeDotSegments(r->path.starts_with('/') ? r->path : merge(*b, r->path));
        t.query = r->query;
      }
    }
  }
  t.fragment = r->fragment;
  return t;
}

}  // namespace ravo::HTMLToMarkdown::internal
