#pragma once
// Where the highlight terms of a query occur in a note's (unfolded) text.
//
// Ranges are half-open and count UTF-16 code units of the text, as the editor
// and the note list use them; they always cover whole characters (extended
// grapheme clusters). Lists are sorted by lower bound and never overlap.
//
// Terms and text are compared case- and diacritic-folded: the term "CAFE"
// finds "café", and "é" finds both a precomposed é and e + U+0301.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::SearchOffsets {

struct SourceRange {
  std::size_t lowerBound = 0;
  std::size_t upperBound = 0;
  friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

// Every occurrence of every term (overlapping ones included), merged where
// they overlap; ranges that merely touch stay apart. Terms are trimmed of
// whitespace; empty terms are ignored. A plain scan meant for one note's text.
[[nodiscard]] std::vector<SourceRange> sourceRanges(const std::vector<std::string>& terms, std::string_view text);

// The first range that begins the text or follows a character that is neither
// a letter nor a number (a match at the start of a word); when every range
// follows a letter or number, the first range. Nothing when no term occurs.
[[nodiscard]] std::optional<SourceRange> firstMatch(const std::vector<std::string>& terms, std::string_view text);

}  // namespace ravo::SearchOffsets
