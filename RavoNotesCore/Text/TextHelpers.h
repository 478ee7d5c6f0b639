#pragma once
// Small scalar-level routines shared by every line parser of the note dialect
// and by the title key. All are pure and safe on any thread.
#include <optional>
#include <string>
#include <string_view>

namespace ravo {

// True for ASCII letters and digits; false for every other ASCII scalar;
// above U+007F the Alphabetic property or any Unicode numeric type.
[[nodiscard]] bool isWordScalar(char32_t scalar);

// Ideographs, kana and CJK radicals (with their extensions, compatibility
// ideographs and half-width katakana): scalars that make a word of their own
// in scripts written without spaces. Hangul is not included.
[[nodiscard]] bool isCJKScalar(char32_t scalar);

// The first position at or after `start` where all of `pattern` occurs in
// `scalars`; nothing for an empty pattern or when it does not fit.
[[nodiscard]] std::optional<int> indexOfScalarSequence(std::u32string_view pattern, std::u32string_view scalars,
                                                       int start);

// Every run of whitespace (isWhitespaceScalar, Support/Strings.h) becomes one space; leading and
// trailing whitespace goes. All-whitespace text gives "".
[[nodiscard]] std::string collapsingWhitespace(std::string_view text);
[[nodiscard]] std::u32string collapsingWhitespace(std::u32string_view text);
// The same, encoded as UTF-8 in the one pass.
[[nodiscard]] std::string collapsingWhitespaceToUtf8(std::u32string_view text);

// True when scalars[start..<end] is whitespace only, or, after leading
// whitespace, a bullet ('*', '+', '-') or ordered marker (ASCII digits then
// '.' or ')') followed by whitespace (or the end), optionally a checkbox
// "[ ]", "[x]" or "[X]", and then whitespace only.
[[nodiscard]] bool isEffectivelyEmptyLine(std::u32string_view scalars, int start, int end);

}  // namespace ravo
