#pragma once
// Whole-word boundary test over one UTF-8 text.
//
// A position (a byte offset into the text) is a word boundary when it does not
// lie strictly inside a word: the start and end of the text, positions next to
// a line feed or carriage return, and positions outside or at the edges of the
// words that Unicode word segmentation (UAX #29, root locale) finds on the
// position's line.
//
// The words of the line last looked at are cached, because the matches of one
// search are tested in text order. Not thread-safe; one instance per search.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace ravo {

class WordBoundaries {
 public:
  // `text` must outlive this object.
  explicit WordBoundaries(std::string_view text);

  // True when `position` is a word boundary of the text. May refresh the
  // cached line. Positions past the end count as boundaries.
  [[nodiscard]] bool isBoundary(std::size_t position);

 private:
  void cacheLine(std::size_t position);

  std::string_view text_;
  std::size_t lineStart_ = 0;
  std::size_t lineEnd_ = 0;  // before the line's line feed
  bool stale_ = true;
  // Byte ranges [start, end) of the words of the cached line, in text order.
  std::vector<std::pair<std::size_t, std::size_t>> wordRanges_;
};

}  // namespace ravo
