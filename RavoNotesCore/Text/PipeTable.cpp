#include "RavoNotesCore/Text/PipeTable.h"

#include "RavoNotesCore/Text/InlineScanner.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo::PipeTable {
namespace {

bool isBlank(char32_t c) {
  return c == U' ' || c == U'\t';
}

}  // namespace

std::optional<Row> row(std::u32string_view s) {
  const int end = NoteParser::trimmedEnd(s);
  if (end < 2 || s[end - 1] != U'|') return std::nullopt;
  auto [depth, contentStart] = NoteParser::quotePrefix(s);
  int c = contentStart;
  while (c < end && isBlank(s[c])) ++c;
  Row row;
  row.quoteDepth = depth;
  int open = c;
  if (std::optional<int> m = NoteParser::bulletMarkerEnd(s, c, end)) {
    open = *m;
    row.isListItem = true;
  } else if (std::optional<int> m = NoteParser::orderedMarkerEnd(s, c, end)) {
    open = *m;
    row.isListItem = true;
  }
  if (open >= end - 1 || s[open] != U'|') return std::nullopt;
  row.openPipe = open;
  row.end = end;
  row.indent = NoteParser::columnWidth(s, contentStart, open);
  return row;
}

std::optional<std::vector<int>> pipePositions(std::u32string_view s, int from, int to) {
  InlineScan scan = InlineScanner::scan(s);
  std::vector<int> positions;
  for (int i = std::max(from, 0); i < to && i < static_cast<int>(s.size()); ++i) {
    if (s[i] == U'|' && !scan.mask[i]) positions.push_back(i);
  }
  if (positions.empty() || positions.front() != from || positions.back() != to - 1) return std::nullopt;
  return positions;
}

int delimiterCellCount(std::u32string_view s, int openPipe, int end) {
  int a = openPipe + 1;
  int cells = 0;
  while (a < end) {
    while (a < end && isBlank(s[a])) ++a;
    if (a >= end) return -1;
    if (s[a] == U':') ++a;
    int dashes = a;
    while (a < end && s[a] == U'-') ++a;
    if (a == dashes || a >= end) return -1;
    if (s[a] == U':') ++a;
    if (a >= end) return -1;
    while (a < end && isBlank(s[a])) ++a;
    if (a >= end || s[a] != U'|') return -1;
    ++cells;
    ++a;
  }
  return cells;
}

}  // namespace ravo::PipeTable
