#pragma once
// Unicode helpers over ICU. Text is UTF-8 in std::string everywhere; these are
// the only conversions. Invalid UTF-8 input is read with each bad byte taken
// as U+FFFD, so nothing here throws on bad input.
//
// Offsets: "utf8" offsets count bytes, "utf16" offsets count UTF-16 code
// units, "scalar" offsets count Unicode scalars, graphemes count
// user-perceived characters (extended grapheme clusters).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::unicode {

[[nodiscard]] bool isValidUtf8(std::string_view text);

// Decodes to scalars; each invalid byte becomes U+FFFD.
[[nodiscard]] std::u32string scalars(std::string_view text);
// The same decoding written to `out`, which must have room for text.size()
// scalars; returns the end of what was written.
char32_t* decodeScalars(std::string_view text, char32_t* out);
[[nodiscard]] std::string fromScalars(std::u32string_view scalars);
void appendScalar(std::string& out, char32_t scalar);

[[nodiscard]] std::u16string toUtf16(std::string_view text);
[[nodiscard]] std::string fromUtf16(std::u16string_view text);

// Normalization forms C and D.
[[nodiscard]] std::string nfc(std::string_view text);
[[nodiscard]] std::string nfd(std::string_view text);

// Full case folding without a locale ("Straße" and "STRASSE" fold alike).
[[nodiscard]] std::string foldCase(std::string_view text);
// Decomposes, drops nonspacing marks (general category Mn) and recomposes.
[[nodiscard]] std::string removeDiacritics(std::string_view text);
// Case- and diacritic-insensitive form without a locale: removeDiacritics(foldCase(text)).
[[nodiscard]] std::string foldCaseAndDiacritics(std::string_view text);

// Locale-independent (root) case mappings.
[[nodiscard]] std::string lowercased(std::string_view text);
[[nodiscard]] std::string uppercased(std::string_view text);

// Extended grapheme clusters.
[[nodiscard]] std::size_t graphemeCount(std::string_view text);
// Byte offsets where each grapheme starts, plus text.size() at the end.
[[nodiscard]] std::vector<std::size_t> graphemeBoundaries(std::string_view text);
// The first `count` graphemes of text.
[[nodiscard]] std::string prefixGraphemes(std::string_view text, std::size_t count);

// Offset conversions. A byte offset inside a multi-byte sequence counts as the
// start of that sequence; offsets past the end clamp to the end.
[[nodiscard]] std::size_t utf16Offset(std::string_view text, std::size_t utf8Offset);
[[nodiscard]] std::size_t utf8OffsetFromUtf16(std::string_view text, std::size_t utf16Offset);
[[nodiscard]] std::size_t scalarCount(std::string_view text);

// True when byte `offset` does not split a UTF-8 sequence (0 and size() count).
[[nodiscard]] bool isScalarBoundary(std::string_view text, std::size_t offset);

// Unicode White_Space, and the line separators of Swift's newlines set.
[[nodiscard]] bool isWhitespace(char32_t scalar);
[[nodiscard]] bool isNewline(char32_t scalar);
[[nodiscard]] bool isLetter(char32_t scalar);
[[nodiscard]] bool isNumeric(char32_t scalar);  // any numeric type (Nd, Nl, No)
[[nodiscard]] bool isNonspacingMark(char32_t scalar);
[[nodiscard]] bool isAlphanumeric(char32_t scalar);  // letters, marks and digits (Swift's alphanumerics)
// The Unicode Alphabetic property (wider than the letter categories: it takes
// in letter numbers and many combining vowel signs).
[[nodiscard]] bool isAlphabetic(char32_t scalar);
// A Numeric_Type other than None (decimal, digit or numeric): wider than the
// number categories, it takes in CJK numeral ideographs such as U+4E00.
[[nodiscard]] bool hasNumericType(char32_t scalar);

// Trims white space and newlines from both ends.
[[nodiscard]] std::string trimmed(std::string_view text);

}  // namespace ravo::unicode
