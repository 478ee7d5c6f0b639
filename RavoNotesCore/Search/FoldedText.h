#pragma once
// A text folded character by character, with each folded scalar mapped back
// to the character it came from. Shared by the highlight offsets and the
// mention snippets, which fold differently.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::search_internal {

struct FoldedText {
  std::u32string scalars;
  // For each folded scalar, the index of its source character.
  std::vector<std::size_t> source;
  // For each character, its UTF-16 offset; one more entry for the end.
  std::vector<std::size_t> utf16Starts;
  // The first scalar of each character.
  std::u32string firstScalars;
};

// `foldNonAscii` folds one non-ASCII character; an ASCII character (a CR LF
// pair included) is lower-cased (A-Z) scalar by scalar.
[[nodiscard]] FoldedText foldByCharacter(std::string_view text,
                                         const std::function<std::string(std::string_view)>& foldNonAscii);

// Start positions of every occurrence of `pattern` in `haystack`, overlapping
// ones included, passed to `found` in order; stops early when `found` returns false.
void forEachOccurrence(const std::u32string& haystack, const std::u32string& pattern,
                       const std::function<bool(std::size_t)>& found);

}  // namespace ravo::search_internal
