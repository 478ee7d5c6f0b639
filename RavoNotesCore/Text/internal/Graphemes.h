#pragma once
// Grapheme-cluster counting for the title and subtitle limits, with one break
// iterator kept per thread (making one per call would dominate parsing).
#include <cstddef>
#include <string>
#include <string_view>

namespace ravo::internal {

// The number of extended grapheme clusters of text, counted no further than `limit`.
[[nodiscard]] std::size_t graphemeCountUpTo(std::string_view text, std::size_t limit);
// The first `count` grapheme clusters of text.
[[nodiscard]] std::string prefixGraphemes(std::string_view text, std::size_t count);
// True for scalars of the Prepend grapheme-break class (which join what follows).
[[nodiscard]] bool isPrepend(char32_t scalar);
// Number of scalars of a valid UTF-8 text (bytes that are not continuation bytes).
[[nodiscard]] std::size_t utf8ScalarCount(std::string_view text);

}  // namespace ravo::internal
