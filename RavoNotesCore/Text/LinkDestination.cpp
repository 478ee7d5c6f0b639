#include "RavoNotesCore/Text/LinkDestination.h"

#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/TextHelpers.h"
#include "RavoNotesCore/Text/internal/LineCursor.h"

namespace ravo {
namespace {

bool isAsciiLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
bool isSchemeScalar(char32_t c) {
  return isAsciiLetter(c) || (c >= U'0' && c <= U'9') || c == U'+' || c == U'-' || c == U'.';
}

std::string shortestDouble(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string numberText(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    auto u = value.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(INT64_MAX)) return std::to_string(u);
    return shortestDouble(static_cast<double>(u));
  }
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  double d = value.get<double>();
  // An integral value that fits 64 bits reads as an integer.
  if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
    return std::to_string(static_cast<std::int64_t>(d));
  }
  return shortestDouble(d);
}

std::optional<std::string> textOf(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  if (value.is_number()) return numberText(value);
  return std::nullopt;
}

}  // namespace

std::optional<LinkDestination::Scanned> LinkDestination::scan(internal::LineCursor& cursor, int afterParen) {
  std::u32string_view s = cursor.line();
  const int n = cursor.size();
  int i = cursor.skipBlanks(afterParen);
  if (i >= n) return std::nullopt;
  Scanned result;
  if (s[i] == U'<') {
    int j = i + 1;
    while (j < n && s[j] != U'>' && s[j] != U'<') ++j;
    if (j >= n || s[j] == U'<') return std::nullopt;
    result.range = {i + 1, j};
    i = j + 1;
  } else {
    internal::LineCursor::BareEnd bare = cursor.bareDestinationEnd(i);
    if (!bare.balanced) return std::nullopt;
    result.range = {i, bare.end};
    i = bare.end;
  }
  if (i >= n) return std::nullopt;
  int afterBlanks = cursor.skipBlanks(i);
  if (afterBlanks >= n) return std::nullopt;
  if (afterBlanks > i) {
    char32_t opener = s[afterBlanks];
    if (opener == U'"' || opener == U'\'' || opener == U'(') {
      int close = cursor.nextUnescaped(opener == U'(' ? U')' : opener, afterBlanks + 1);
      if (close < 0) return std::nullopt;
      afterBlanks = cursor.skipBlanks(close + 1);
      if (afterBlanks >= n) return std::nullopt;
    }
  }
  if (s[afterBlanks] != U')') return std::nullopt;
  result.end = afterBlanks + 1;
  result.text = unicode::fromScalars(s.substr(result.range.lowerBound, result.range.count()));
  return result;
}

std::optional<LinkDestination::Scanned> LinkDestination::scan(std::u32string_view line, int afterParen) {
  if (afterParen < 0) return std::nullopt;
  internal::LineCursor cursor(line);
  return scan(cursor, afterParen);
}

bool LinkDestination::isRelativeReference(std::string_view text) {
  if (text.empty() || text[0] == '#' || text[0] == '/' || text[0] == '?') return false;
  if (!isAsciiLetter(static_cast<unsigned char>(text[0]))) return true;
  std::size_t i = 1;
  while (i < text.size() && isSchemeScalar(static_cast<unsigned char>(text[i]))) ++i;
  return !(i < text.size() && text[i] == ':');
}

std::optional<int> LinkDestination::metadataCommentStart(internal::LineCursor& cursor, int linkEnd) {
  std::u32string_view s = cursor.line();
  const int n = cursor.size();
  int m = cursor.skipBlanks(linkEnd);
  if (m + 3 >= n || s.substr(m, 4) != U"<!--") return std::nullopt;
  int brace = cursor.skipWhitespace(m + 4);
  if (brace >= n || s[brace] != U'{') return std::nullopt;
  return m;
}

std::optional<int> LinkDestination::metadataCommentStart(std::u32string_view line, int linkEnd) {
  if (linkEnd < 0) return std::nullopt;
  internal::LineCursor cursor(line);
  return metadataCommentStart(cursor, linkEnd);
}

LinkDestination::MetadataValue LinkDestination::metadataValue(std::string_view json) {
  nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
  if (value.is_discarded()) return {};
  return {textOf(value)};
}

std::map<std::string, std::string> LinkDestination::metadata(internal::LineCursor& cursor, int linkEnd) {
  std::u32string_view s = cursor.line();
  const int n = cursor.size();
  int m = cursor.skipBlanks(linkEnd);
  if (m + 3 >= n || s.substr(m, 4) != U"<!--") return {};
  int close = cursor.nextCommentClose(m + 4);
  if (close < 0) return {};
  std::string json = unicode::fromScalars(s.substr(m + 4, close - m - 4));
  // Only the top level matters: nested values are dropped while parsing, so a
  // deeply nested comment costs no memory and no recursion.
  nlohmann::json::parser_callback_t keepTopLevel = [](int depth, nlohmann::json::parse_event_t event, nlohmann::json&) {
    if (depth >= 2 &&
        (event == nlohmann::json::parse_event_t::object_start || event == nlohmann::json::parse_event_t::array_start)) {
      return false;
    }
    return true;
  };
  nlohmann::json object = nlohmann::json::parse(json, keepTopLevel, false);
  if (object.is_discarded() || !object.is_object()) return {};
  std::map<std::string, std::string> result;
  for (const auto& [key, value] : object.items()) {
    if (auto text = textOf(value)) result[key] = std::move(*text);
  }
  return result;
}

std::map<std::string, std::string> LinkDestination::metadata(std::u32string_view line, int linkEnd) {
  if (linkEnd < 0) return {};
  internal::LineCursor cursor(line);
  return metadata(cursor, linkEnd);
}

std::optional<std::string> LinkDestination::removingPercentEncoding(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex(text[i + 1]);
    int low = hex(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  if (!unicode::isValidUtf8(out)) return std::nullopt;
  return out;
}

}  // namespace ravo
