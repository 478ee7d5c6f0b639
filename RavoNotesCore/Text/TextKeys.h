#pragma once
// Keys by which titles, headings and tag names are compared, byte-exact text
// comparison, line-ending normalisation and conversions between the editor's
// UTF-16 offsets and the UTF-8 offsets of the automation surfaces.
//
// Every function is pure and safe on any thread. Text is UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

namespace TitleKey {
// Whitespace collapsed (collapsingWhitespace), then NFC, full case folding
// without a locale, NFC again. The empty title has the empty key.
[[nodiscard]] std::string make(std::string_view title);
// The one or two keys a title is looked up by: its key, and the title folded
// with its whitespace kept when that differs (none for a blank title).
[[nodiscard]] std::vector<std::string> lookupKeys(std::string_view title);
}  // namespace TitleKey

namespace CanonicalKey {
// NFC, full case folding without a locale, NFC again. Whitespace is kept.
[[nodiscard]] std::string make(std::string_view text);
}  // namespace CanonicalKey

namespace TextNormalization {
// True when both texts have exactly the same bytes (no canonical folding).
[[nodiscard]] bool identical(std::string_view a, std::string_view b);
// Every CR LF pair and every lone CR becomes LF.
[[nodiscard]] std::string normalizeLineEndings(std::string_view text);
// Same, in place; leaves a text without CR untouched and allocates nothing then.
void normalizeLineEndingsInPlace(std::string& text);
}  // namespace TextNormalization

class TextOffsetError : public Error {
 public:
  enum class Kind { outOfBounds, splitsScalar };
  explicit TextOffsetError(Kind kind) : kind(kind) {}
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const TextOffsetError& a, const TextOffsetError& b) { return a.kind == b.kind; }
  Kind kind;
};

namespace TextOffsets {
// The UTF-8 offset of the position `utf16Offset` units into text. Throws
// TextOffsetError: outOfBounds when negative or past the end, splitsScalar
// when between the halves of a surrogate pair.
[[nodiscard]] std::int64_t utf8Offset(std::int64_t utf16Offset, std::string_view text);
// The mirror image; splitsScalar when inside a multi-byte UTF-8 sequence.
[[nodiscard]] std::int64_t utf16Offset(std::int64_t utf8Offset, std::string_view text);
// True when cutting the UTF-16 form of text at `offset` splits no surrogate
// pair; false outside 0...length.
[[nodiscard]] bool isValidUTF16Boundary(std::int64_t offset, std::string_view text);
// Number of UTF-16 code units of text.
[[nodiscard]] std::int64_t utf16Length(std::string_view text);
}  // namespace TextOffsets

}  // namespace ravo
