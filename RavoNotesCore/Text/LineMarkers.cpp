// Splitting a text into lines, the tests that read the start of one line,
// line shapes and code fences.
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/PipeTable.h"
#include "RavoNotesCore/Text/TextHelpers.h"

namespace ravo::NoteParser {
namespace {

bool isBlank(char32_t c) {
  return c == U' ' || c == U'\t';
}
bool isAsciiDigit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
bool isAsciiLetter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

int firstNonBlank(std::u32string_view s, int from, int end) {
  while (from < end && isBlank(s[from])) ++from;
  return from;
}

template <typename Lines>
std::optional<int> frontMatter(const Lines& lines) {
  if (lines.size() < 2 || !lineEquals(lines[0], U"---")) return std::nullopt;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lineEquals(lines[i], U"---")) return static_cast<int>(i) + 1;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::u32string> lines(std::string_view text) {
  std::u32string scalars = unicode::scalars(text);
  std::u32string_view all(scalars);
  if (!all.empty() && all[0] == 0xFEFF) all.remove_prefix(1);
  std::vector<std::u32string> out;
  std::size_t start = 0;
  while (true) {
    std::size_t lf = all.find(U'\n', start);
    std::size_t end = lf == std::u32string_view::npos ? all.size() : lf;
    std::size_t trimmed = (end > start && all[end - 1] == U'\r') ? end - 1 : end;
    out.emplace_back(all.substr(start, trimmed - start));
    if (lf == std::u32string_view::npos) break;
    start = lf + 1;
  }
  return out;
}

bool lineEquals(std::u32string_view line, std::u32string_view literal) {
  std::size_t b = 0;
  std::size_t e = line.size();
  while (b < e && isWhitespaceScalar(line[b])) ++b;
  while (e > b && isWhitespaceScalar(line[e - 1])) --e;
  return line.substr(b, e - b) == literal;
}

std::optional<int> frontMatterLineCount(const std::vector<std::u32string>& lines) {
  return frontMatter(lines);
}
std::optional<int> frontMatterLineCount(const std::vector<std::u32string_view>& lines) {
  return frontMatter(lines);
}

int trimmedEnd(std::u32string_view line) {
  int e = static_cast<int>(line.size());
  while (e > 0 && isWhitespaceScalar(line[e - 1])) --e;
  return e;
}

bool containsNonWhitespace(std::u32string_view text) {
  for (char32_t c : text) {
    if (!isWhitespaceScalar(c)) return true;
  }
  return false;
}

bool containsNonWhitespace(std::string_view text) {
  return containsNonWhitespace(unicode::scalars(text));
}

std::pair<int, int> quotePrefix(std::u32string_view s) {
  const int n = static_cast<int>(s.size());
  int depth = 0;
  int index = 0;
  while (true) {
    int j = firstNonBlank(s, index, n);
    if (j >= n || s[j] != U'>') break;
    ++depth;
    index = j + 1;
    if (index < n && isBlank(s[index])) ++index;
  }
  return {depth, index};
}

std::optional<int> stripQuotePrefix(int depth, std::u32string_view s) {
  const int n = static_cast<int>(s.size());
  int index = 0;
  for (int level = 0; level < depth; ++level) {
    int j = firstNonBlank(s, index, n);
    if (j >= n || s[j] != U'>') return std::nullopt;
    index = j + 1;
    if (index < n && isBlank(s[index])) ++index;
  }
  return index;
}

std::optional<int> bulletMarkerEnd(std::u32string_view s, int start, int end) {
  if (start < 0 || start >= end) return std::nullopt;
  char32_t c = s[start];
  if (c != U'*' && c != U'+' && c != U'-') return std::nullopt;
  if (start + 1 < end && !isBlank(s[start + 1])) return std::nullopt;
  return firstNonBlank(s, start + 1, end);
}

std::optional<int> orderedMarkerEnd(std::u32string_view s, int start, int end) {
  if (start < 0) return std::nullopt;
  int i = start;
  while (i < end && isAsciiDigit(s[i]) && i - start < 10) ++i;
  int digits = i - start;
  if (digits < 1 || digits > 9 || i >= end || (s[i] != U'.' && s[i] != U')')) return std::nullopt;
  ++i;
  if (i < end && !isBlank(s[i])) return std::nullopt;
  return firstNonBlank(s, i, end);
}

std::pair<TodoMark, int> todoCheckbox(std::u32string_view s, int start, int end) {
  if (start < 0 || start + 2 >= end || s[start] != U'[' || s[start + 2] != U']') return {TodoMark::none, start};
  TodoMark mark;
  switch (s[start + 1]) {
    case U' ':
      mark = TodoMark::open;
      break;
    case U'x':
    case U'X':
      mark = TodoMark::done;
      break;
    default:
      return {TodoMark::none, start};
  }
  int after = start + 3;
  if (after < end && !isBlank(s[after])) return {TodoMark::none, start};
  return {mark, firstNonBlank(s, after, end)};
}

int calloutMarkerEnd(std::u32string_view s, int start, int end) {
  if (start < 0 || start + 2 >= end || s[start] != U'[' || s[start + 1] != U'!') return start;
  int i = start + 2;
  while (i < end && isAsciiLetter(s[i])) ++i;
  if (i == start + 2 || i >= end || s[i] != U']') return start;
  return firstNonBlank(s, i + 1, end);
}

bool isThematicBreak(std::u32string_view s, int start, int end) {
  if (start < 0 || start >= end) return false;
  char32_t c = s[start];
  if (c != U'*' && c != U'-' && c != U'_') return false;
  int count = 0;
  for (int i = start; i < end; ++i) {
    if (s[i] == c) {
      ++count;
    } else if (!isBlank(s[i])) {
      return false;
    }
  }
  return count >= 3;
}

std::optional<AtxHeading> atxHeading(std::u32string_view s, int start, int end) {
  if (start < 0) return std::nullopt;
  int i = start;
  while (i < end && s[i] == U'#' && i - start < 7) ++i;
  int level = i - start;
  if (level < 1 || level > 6) return std::nullopt;
  if (i < end && !isBlank(s[i])) return std::nullopt;
  int contentStart = firstNonBlank(s, i, end);
  int contentEnd = end;
  int k = contentEnd;
  while (k > contentStart && s[k - 1] == U'#') --k;
  if (k < contentEnd) {
    if (k == contentStart) {
      contentEnd = contentStart;
    } else if (isBlank(s[k - 1])) {
      contentEnd = k;
      while (contentEnd > contentStart && isBlank(s[contentEnd - 1])) --contentEnd;
    }
  }
  return AtxHeading{level, contentStart, contentEnd};
}

bool isClosingFenceRun(std::u32string_view s, int start, char32_t fenceChar, int minimumLength) {
  const int n = static_cast<int>(s.size());
  int i = firstNonBlank(s, std::max(start, 0), n);
  int runStart = i;
  while (i < n && s[i] == fenceChar) ++i;
  if (i - runStart < minimumLength) return false;
  for (; i < n; ++i) {
    if (!isWhitespaceScalar(s[i])) return false;
  }
  return true;
}

int columnWidth(std::u32string_view s, int start, int end) {
  int width = 0;
  for (int i = std::max(start, 0); i < end && i < static_cast<int>(s.size()); ++i) width += s[i] == U'\t' ? 4 : 1;
  return width;
}

LineShape lineShape(std::u32string_view s) {
  const int end = trimmedEnd(s);
  int p = firstNonBlank(s, 0, end);
  const bool indented = columnWidth(s, 0, p) >= 4;
  LineShape shape;
  if (isThematicBreak(s, p, end)) {
    shape.contentStart = shape.contentEnd = end;
    return shape;
  }
  int quotes = 0;
  while (p < end && s[p] == U'>') {
    ++quotes;
    p = firstNonBlank(s, p + 1, end);
  }
  if (quotes > 0) p = calloutMarkerEnd(s, p, end);
  if (std::optional<AtxHeading> heading = atxHeading(s, p, end)) {
    shape.contentStart = heading->contentStart;
    shape.contentEnd = heading->contentEnd;
    shape.headingLevel = (quotes > 0 || indented) ? 0 : heading->level;
    return shape;
  }
  shape.contentEnd = end;
  if (std::optional<int> q = bulletMarkerEnd(s, p, end)) {
    auto [mark, after] = todoCheckbox(s, *q, end);
    shape.todo = mark;
    shape.contentStart = mark == TodoMark::none ? *q : after;
  } else if (std::optional<int> q = orderedMarkerEnd(s, p, end)) {
    shape.contentStart = *q;
  } else {
    shape.contentStart = p;
  }
  return shape;
}

LineShape commentLineShape(std::u32string_view s) {
  LineShape shape;
  shape.contentEnd = trimmedEnd(s);
  return shape;
}

bool isTableDelimiterRow(std::u32string_view s, int start, int end) {
  bool dash = false;
  for (int i = start; i < end; ++i) {
    char32_t c = s[i];
    if (c == U'-') {
      dash = true;
    } else if (c != U'|' && c != U':' && !isBlank(c)) {
      return false;
    }
  }
  return dash;
}

LineShape tableRowShape(std::u32string_view s) {
  LineShape shape;
  shape.pipesAsSpaces = true;
  int end = trimmedEnd(s);
  std::optional<PipeTable::Row> row = PipeTable::row(s);
  int start = row ? row->openPipe : 0;
  if (start > end) start = end;
  if (isTableDelimiterRow(s, start, end)) {
    shape.contentStart = shape.contentEnd = end;
  } else {
    shape.contentStart = start;
    shape.contentEnd = end;
  }
  return shape;
}

std::optional<FenceOpening> codeFenceOpening(std::u32string_view s) {
  auto [depth, q] = quotePrefix(s);
  const int end = trimmedEnd(s);
  int p = firstNonBlank(s, q, end);
  FenceOpening opening;
  opening.quoteDepth = depth;
  if (std::optional<int> m = bulletMarkerEnd(s, p, end)) {
    opening.indent = columnWidth(s, q, *m);
    opening.inList = true;
    auto [mark, after] = todoCheckbox(s, *m, end);
    opening.todo = mark;
    p = mark == TodoMark::none ? *m : after;
  } else if (std::optional<int> m = orderedMarkerEnd(s, p, end)) {
    opening.indent = columnWidth(s, q, *m);
    opening.inList = true;
    p = *m;
  }
  if (p >= end || (s[p] != U'`' && s[p] != U'~')) return std::nullopt;
  const char32_t c = s[p];
  int i = p;
  while (i < end && s[i] == c) ++i;
  if (i - p < 3) return std::nullopt;
  if (c == U'`' && s.find(U'`', static_cast<std::size_t>(i)) != std::u32string_view::npos) return std::nullopt;
  opening.fenceChar = c;
  opening.length = i - p;
  return opening;
}

FenceLine closesFence(std::u32string_view s, const FenceOpening& opening) {
  std::optional<int> k = stripQuotePrefix(opening.quoteDepth, s);
  if (!k) return FenceLine{FenceLine::Kind::ended, 0, false};
  const int n = static_cast<int>(s.size());
  int f = firstNonBlank(s, *k, n);
  int width = columnWidth(s, *k, f);
  bool hasText = containsNonWhitespace(s.substr(static_cast<std::size_t>(f)));
  if (isClosingFenceRun(s, f, opening.fenceChar, opening.length)) return FenceLine{FenceLine::Kind::closed, 0, false};
  if (opening.inList && hasText && width < opening.indent) return FenceLine{FenceLine::Kind::ended, 0, true};
  return FenceLine{FenceLine::Kind::content, *k, false};
}

}  // namespace ravo::NoteParser
