#pragma once
// Character-level (extended grapheme cluster) views of UTF-8 text for the
// search language, whose rules speak of characters: "-" before a quote is
// the character "-", not the first scalar of "-" with a combining mark.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::search_internal {

class Characters {
 public:
  explicit Characters(std::string_view text);

  [[nodiscard]] std::size_t count() const { return bounds_.size() - 1; }
  [[nodiscard]] std::string_view at(std::size_t index) const {
    return text_.substr(bounds_[index], bounds_[index + 1] - bounds_[index]);
  }
  // Byte offset where character `index` begins (count() gives the text's size).
  [[nodiscard]] std::size_t offset(std::size_t index) const { return bounds_[index]; }
  [[nodiscard]] std::string_view slice(std::size_t from, std::size_t to) const {
    return text_.substr(bounds_[from], bounds_[to] - bounds_[from]);
  }
  // True when byte offset `bytes` lies between two characters (or at an end).
  [[nodiscard]] bool isBoundary(std::size_t bytes) const;
  // The number of characters that begin before byte offset `bytes`.
  [[nodiscard]] std::size_t charactersBefore(std::size_t bytes) const;

  // Prefix and suffix tests that, like the rules they serve, only match whole
  // characters.
  [[nodiscard]] bool hasPrefix(std::string_view prefix) const;
  [[nodiscard]] bool hasSuffix(std::string_view suffix) const;

 private:
  std::string_view text_;
  std::vector<std::size_t> bounds_;
};

// A character is whitespace when its first scalar has the Unicode White_Space
// property (line breaks included).
[[nodiscard]] bool isWhitespaceCharacter(std::string_view character);

}  // namespace ravo::search_internal
