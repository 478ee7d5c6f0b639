#include "RavoNotesCore/Text/TagScanner.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/InlineScanner.h"
#include "RavoNotesCore/Text/TextHelpers.h"

namespace ravo {
namespace {

bool mayPrecedeTag(char32_t c) {
  return isWhitespaceScalar(c) || c == U'(' || c == U'|';
}

// The scalar after a '#' that can start a tag: not whitespace, not another
// '#', not the keycap or emoji presentation marks of ‘#️⃣’.
bool mayFollowHash(char32_t c) {
  return !isWhitespaceScalar(c) && c != U'#' && c != 0x20E3 && c != 0xFE0F;
}

// A normalised path has no empty level: its levels are its slashes plus one.
bool withinDepth(std::string_view name) {
  return static_cast<std::size_t>(std::count(name.begin(), name.end(), '/')) < TagScanner::maxDepth;
}

bool allOf(std::string_view name, std::string_view allowed) {
  for (char c : name) {
    if (allowed.find(c) == std::string_view::npos) return false;
  }
  return true;
}

}  // namespace

bool TagScanner::isTerminator(char32_t c) {
  if (isWhitespaceScalar(c)) return true;
  if (c < 0x80) {
    switch (c) {
      case U'"':
      case U'!':
      case U'#':
      case U'\'':
      case U'(':
      case U')':
      case U'*':
      case U',':
      case U'.':
      case U';':
      case U'<':
      case U'=':
      case U'>':
      case U'?':
      case U'[':
      case U'\\':
      case U']':
      case U'`':
      case U'{':
      case U'}':
      case U'~':
        return true;
      default:
        return false;
    }
  }
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONNECTOR_PUNCTUATION:
    case U_DASH_PUNCTUATION:
    case U_START_PUNCTUATION:
    case U_END_PUNCTUATION:
    case U_INITIAL_PUNCTUATION:
    case U_FINAL_PUNCTUATION:
    case U_OTHER_PUNCTUATION:
      return true;
    default:
      return false;
  }
}

std::optional<int> TagScanner::closedTagEnd(std::u32string_view s, int start, const std::vector<bool>& mask,
                                            bool inTableRow) {
  const int n = static_cast<int>(s.size());
  auto masked = [&](int i) { return i < static_cast<int>(mask.size()) && mask[i]; };
  for (int j = start + 1; j < n; ++j) {
    if (masked(j) || (inTableRow && s[j] == U'|')) return std::nullopt;
    if (s[j] == U'#') {
      if (!isWhitespaceScalar(s[j - 1])) {
        if (j == n - 1) return j;
        char32_t next = s[j + 1];
        if (isTerminator(next) || next == U'+' || next == U':' || next == U'|') return j;
      }
      if (mayPrecedeTag(s[j - 1]) && j + 1 < n && !masked(j + 1) && mayFollowHash(s[j + 1])) return std::nullopt;
    }
  }
  return std::nullopt;
}

std::vector<TagScanner::Match> TagScanner::matches(std::u32string_view s, const std::vector<bool>& mask,
                                                   bool inTableRow) {
  std::vector<Match> result;
  const int n = static_cast<int>(s.size());
  auto masked = [&](int i) { return i < static_cast<int>(mask.size()) && mask[i]; };
  int pos = 0;
  while (pos < n) {
    // Only a '#' can start a tag.
    pos = static_cast<int>(std::min<std::size_t>(s.find(U'#', static_cast<std::size_t>(pos)), s.size()));
    if (pos >= n) break;
    bool candidate = s[pos] == U'#' && pos + 1 < n && !masked(pos) && !masked(pos + 1) &&
                     (pos == 0 || mayPrecedeTag(s[pos - 1])) && mayFollowHash(s[pos + 1]);
    if (!candidate) {
      ++pos;
      continue;
    }
    if (std::optional<int> close = closedTagEnd(s, pos, mask, inTableRow)) {
      std::string name = normalizedPath(s.substr(pos + 1, *close - pos - 1));
      if (!name.empty() && withinDepth(name)) result.push_back(Match{{pos, *close + 1}, std::move(name)});
      pos = *close + 1;
      continue;
    }
    int e = pos + 1;
    while (e < n && !masked(e) && !isTerminator(s[e]) && !(inTableRow && s[e] == U'|')) ++e;
    while (e > pos + 1 && (s[e - 1] == U'+' || s[e - 1] == U'|' || s[e - 1] == U':')) --e;
    std::string name = normalizedPath(s.substr(pos + 1, e - pos - 1));
    if (!name.empty() && withinDepth(name) && !allOf(name, "0123456789./:") && !allOf(name, "-./")) {
      result.push_back(Match{{pos, e}, std::move(name)});
    }
    pos = std::max(e, pos + 1);
  }
  return result;
}

std::vector<std::string> TagScanner::tags(std::string_view line) {
  std::u32string scalars = unicode::scalars(line);
  InlineScan scan = InlineScanner::scan(scalars);
  std::vector<std::string> names;
  for (Match& match : matches(scalars, scan.mask, false)) names.push_back(std::move(match.name));
  return names;
}

std::string TagScanner::normalizedPath(std::u32string_view path) {
  std::u32string out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find(U'/', start);
    std::size_t end = slash == std::u32string_view::npos ? path.size() : slash;
    std::u32string component = collapsingWhitespace(path.substr(start, end - start));
    if (!component.empty()) {
      if (!out.empty()) out.push_back(U'/');
      out += component;
    }
    if (slash == std::u32string_view::npos) break;
    start = slash + 1;
  }
  return unicode::fromScalars(out);
}

std::string TagScanner::normalizedPath(std::string_view path) {
  return normalizedPath(unicode::scalars(path));
}

std::vector<std::string> TagScanner::ancestorPaths(std::string_view path) {
  std::vector<std::string> result;
  std::string prefix;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    std::size_t end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) {
      if (!prefix.empty()) prefix.push_back('/');
      prefix.append(path.substr(start, end - start));
      result.push_back(prefix);
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return result;
}

}  // namespace ravo
