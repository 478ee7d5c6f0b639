#pragma once
// Splitting a note text into lines of Unicode scalars and joining them back,
// for the store's in-place rewrites of tag and wiki-link occurrences. The
// text must already have LF line endings; every LF splits, so a text with n
// line feeds has n + 1 lines and the empty text is one empty line.
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::store_detail {

inline std::vector<std::u32string> scalarLines(std::string_view text) {
  std::vector<std::u32string> lines;
  for (std::string_view line : splitLines(text)) lines.push_back(unicode::scalars(line));
  return lines;
}

inline std::string joinScalarLines(const std::vector<std::u32string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += unicode::fromScalars(lines[i]);
  }
  return out;
}

// The parser reads the first line without a leading byte order mark, so its
// positions on that line are one short of the line as stored.
inline std::size_t byteOrderMarkShift(int lineIndex, const std::u32string& line) {
  return (lineIndex == 0 && !line.empty() && line.front() == U'\uFEFF') ? 1 : 0;
}

}  // namespace ravo::store_detail
