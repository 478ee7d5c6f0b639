#pragma once
// Small string routines every area needs: joining, splitting, and the one
// whitespace test the note dialect and the search language share. All are
// pure and safe on any thread.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

// The parts with `separator` between each two: {"a", "b"} and ", " give
// "a, b"; no parts give "".
[[nodiscard]] std::string joined(std::span<const std::string> parts, std::string_view separator);
[[nodiscard]] std::string joined(std::span<const std::string_view> parts, std::string_view separator);

// The pieces of `text` between separators. Every separator splits, so n
// separators give n + 1 pieces and the empty text is one empty piece. The
// views point into `text`, which must outlive them.
[[nodiscard]] std::vector<std::string_view> split(std::string_view text, char separator);

// `text` with every occurrence of `from` (not empty) replaced by `to`, scanning
// on after each replacement, so a `to` holding `from` is not replaced again.
[[nodiscard]] std::string replacedAll(std::string text, std::string_view from, std::string_view to);

// split(text, '\n'): the lines of a text with LF line endings (a final LF
// leaves an empty last line).
[[nodiscard]] std::vector<std::string_view> splitLines(std::string_view text);

// True for tab, LF, VT, FF, CR and space; false for every other ASCII scalar;
// above U+007F the Unicode White_Space property. Inline because the text
// parsers ask it of nearly every scalar.
[[nodiscard]] bool isNonASCIIWhitespaceScalar(char32_t scalar);
[[nodiscard]] inline bool isWhitespaceScalar(char32_t scalar) {
  if (scalar < 0x80) return scalar == 0x20 || (scalar >= 0x09 && scalar <= 0x0D);
  return isNonASCIIWhitespaceScalar(scalar);
}

}  // namespace ravo
