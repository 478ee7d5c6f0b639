#include "RavoNotesCore/Conversion/MarkdownText.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/TextHelpers.h"

namespace ravo::HTMLToMarkdown {

namespace {

constexpr char32_t noBreakSpace = 0x00A0;

bool isCollapsibleByte(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// White space as the escaping rules see it: the ASCII set with VT, Unicode
// White_Space beyond ASCII, and the no-break space.
bool isEscapingWhitespace(char32_t c) {
  return isWhitespaceScalar(c) || c == noBreakSpace;
}

bool isAlwaysEscaped(char32_t c) {
  return c == U'\\' || c == U'*' || c == U'`' || c == U'[' || c == U']';
}

bool isMarginScalar(char32_t c) {
  return c == U'\t' || c == U' ' || c == noBreakSpace;
}

char32_t lowerAscii(char32_t c) {
  return (c >= U'A' && c <= U'Z') ? c + 32 : c;
}

template <typename Each>
std::string mapLines(std::string_view text, Each each) {
  std::string out;
  out.reserve(text.size() + 8);
  bool first = true;
  for (std::string_view line : splitLines(text)) {
    if (!first) out.push_back('\n');
    first = false;
    each(line, out);
  }
  return out;
}

}  // namespace

bool isHorizontalWhitespace(char32_t scalar) {
  return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

std::string trimmedHorizontal(std::string_view text) {
  std::u32string scalars = unicode::scalars(text);
  std::size_t begin = 0;
  std::size_t end = scalars.size();
  while (begin < end && isHorizontalWhitespace(scalars[begin])) ++begin;
  while (end > begin && isHorizontalWhitespace(scalars[end - 1])) --end;
  return unicode::fromScalars(std::u32string_view(scalars).substr(begin, end - begin));
}

std::string collapseWhitespace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (char c : text) {
    if (isCollapsibleByte(c)) {
      if (!inRun) out.push_back(' ');
      inRun = true;
    } else {
      out.push_back(c);
      inRun = false;
    }
  }
  return out;
}

std::optional<std::size_t> bareURLEnd(std::u32string_view scalars, std::size_t start) {
  if (start >= scalars.size() || lowerAscii(scalars[start]) != U'h') return std::nullopt;
  if (start != 0) {
    char32_t before = scalars[start - 1];
    if (before != U' ' && before != U'(' && before != noBreakSpace) return std::nullopt;
  }
  std::u32string head;
  for (std::size_t i = start; i < scalars.size() && head.size() < 8; ++i) head.push_back(lowerAscii(scalars[i]));
  if (!head.starts_with(U"https://") && !head.starts_with(U"http://")) return std::nullopt;
  std::size_t end = start;
  while (end < scalars.size()) {
    char32_t c = scalars[end];
    if (c == U' ' || c == U'<' || c == U'>' || c == noBreakSpace) break;
    ++end;
  }
  static constexpr std::u32string_view trailing = U".,:;!?)";
  while (end > start && trailing.find(scalars[end - 1]) != std::u32string_view::npos) --end;
  return end;
}

std::string escapeText(std::string_view text) {
  std::u32string s = unicode::scalars(text);
  const std::size_t n = s.size();
  std::size_t first = n;
  std::size_t last = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!isEscapingWhitespace(s[i])) {
      if (first == n) first = i;
      last = i;
    }
  }
  std::string out;
  out.reserve(text.size() + 8);
  std::size_t i = 0;
  while (i < n) {
    char32_t c = s[i];
    if (c == U'h' || c == U'H') {
      if (auto end = bareURLEnd(s, i)) {
        out += unicode::fromScalars(std::u32string_view(s).substr(i, *end - i));
        i = *end;
        continue;
      }
    }
    const bool hasBefore = i > 0;
    const bool hasAfter = i + 1 < n;
    const char32_t before = hasBefore ? s[i - 1] : 0;
    const char32_t after = hasAfter ? s[i + 1] : 0;
    bool escape = false;
    if (isAlwaysEscaped(c)) {
      escape = true;
    } else if (c == U'$' || c == U'~') {
      bool standsAlone =
          hasBefore && isEscapingWhitespace(before) && hasAfter && isEscapingWhitespace(after) && first < i && i < last;
      escape = !standsAlone;
    } else if (c == U'<') {
      escape = after == U'!' && hasAfter;
    } else if (c == U'=') {
      escape = !hasBefore || !hasAfter || before == U'=' || after == U'=';
    } else if (c == U'_') {
      escape = !hasBefore || !hasAfter || !isWordScalar(before) || !isWordScalar(after);
    }
    if (escape) out.push_back('\\');
    unicode::appendScalar(out, c);
    ++i;
  }
  return out;
}

std::string wrapMarker(std::string_view text, std::string_view marker) {
  return mapLines(text, [&](std::string_view line, std::string& out) {
    std::u32string s = unicode::scalars(line);
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && isMarginScalar(s[begin])) ++begin;
    while (end > begin && isMarginScalar(s[end - 1])) --end;
    if (begin == end) {
      out += line;
      return;
    }
    std::u32string_view view(s);
    out += unicode::fromScalars(view.substr(0, begin));
    out += marker;
    out += unicode::fromScalars(view.substr(begin, end - begin));
    out += marker;
    out += unicode::fromScalars(view.substr(end));
  });
}

std::string codeSpan(std::string_view text) {
  return mapLines(text, [](std::string_view line, std::string& out) {
    std::u32string s = unicode::scalars(line);
    if (std::all_of(s.begin(), s.end(), isHorizontalWhitespace)) {
      out += line;
      return;
    }
    std::replace(s.begin(), s.end(), noBreakSpace, U' ');
    std::size_t longest = 0;
    std::size_t run = 0;
    for (char32_t c : s) {
      run = c == U'`' ? run + 1 : 0;
      longest = std::max(longest, run);
    }
    std::string fence(longest + 1, '`');
    bool pad = s.front() == U'`' || s.back() == U'`';
    out += fence;
    if (pad) out.push_back(' ');
    out += unicode::fromScalars(s);
    if (pad) out.push_back(' ');
    out += fence;
  });
}

std::string escapeLineStart(std::string_view line) {
  if (line.empty()) return std::string(line);
  const char c = line.front();
  auto restIsEmptyOrSpace = [&](std::size_t from) { return from >= line.size() || line[from] == ' '; };
  auto onlyOf = [&](char mark) {
    return std::all_of(line.begin(), line.end(), [&](char x) { return x == mark || x == ' '; });
  };
  std::string escaped = "\\";
  escaped += line;
  switch (c) {
    case '#': {
      std::size_t hashes = line.find_first_not_of('#');
      if (hashes == std::string_view::npos) hashes = line.size();
      return hashes <= 6 && restIsEmptyOrSpace(hashes) ? escaped : std::string(line);
    }
    case '+':
    case '-':
      return restIsEmptyOrSpace(1) || onlyOf('-') ? escaped : std::string(line);
    case '>':
      return escaped;
    case '=':
      return onlyOf('=') ? escaped : std::string(line);
    default: {
      std::size_t digits = 0;
      while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
      if (digits < 1 || digits > 9 || digits >= line.size()) return std::string(line);
      if (line[digits] != '.' && line[digits] != ')') return std::string(line);
      if (!restIsEmptyOrSpace(digits + 1)) return std::string(line);
      std::string out(line.substr(0, digits));
      out += '\\';
      out += line.substr(digits);
      return out;
    }
  }
}

std::string tidySpaces(std::string_view text) {
  // U+00A0 is C2 A0 in UTF-8; it becomes a space that does not merge with
  // its neighbours, so it is written after the run of ordinary spaces ends.
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ' ') {
      if (!inRun) out.push_back(' ');
      inRun = true;
      continue;
    }
    inRun = false;
    if (text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      out.push_back(' ');
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  std::size_t begin = out.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  std::size_t end = out.find_last_not_of(" \t");
  return out.substr(begin, end - begin + 1);
}

}  // namespace ravo::HTMLToMarkdown
