#include "RavoNotesAutomation/Common/WordBoundaries.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace ravo {
namespace {

bool isLineBreakByte(char c) {
  return c == '\n' || c == '\r';
}

struct BreakIteratorCloser {
  void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct UTextCloser {
  void operator()(UText* text) const { utext_close(text); }
};

// The word ranges of `line` (UTF-8), as byte offsets relative to the line.
// Segments whose rule status is "none" (spaces, punctuation) are not words.
std::vector<std::pair<std::size_t, std::size_t>> wordsOf(std::string_view line) {
  std::vector<std::pair<std::size_t, std::size_t>> words;
  if (line.empty()) return words;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, UTextCloser> utext(
      utext_openUTF8(nullptr, line.data(), static_cast<int64_t>(line.size()), &status));
  if (U_FAILURE(status)) return words;
  std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(ubrk_open(UBRK_WORD, "", nullptr, 0, &status));
  if (U_FAILURE(status)) return words;
  ubrk_setUText(iterator.get(), utext.get(), &status);
  if (U_FAILURE(status)) return words;
  int32_t start = ubrk_first(iterator.get());
  for (int32_t end = ubrk_next(iterator.get()); end != UBRK_DONE; start = end, end = ubrk_next(iterator.get())) {
    if (ubrk_getRuleStatus(iterator.get()) >= UBRK_WORD_NONE_LIMIT) {
      words.emplace_back(static_cast<std::size_t>(start), static_cast<std::size_t>(end));
    }
  }
  return words;
}

}  // namespace

WordBoundaries::WordBoundaries(std::string_view text) : text_(text) {}

bool WordBoundaries::isBoundary(std::size_t position) {
  if (position == 0) return true;
  if (position >= text_.size()) return true;
  if (isLineBreakByte(text_[position - 1])) return true;
  if (isLineBreakByte(text_[position])) return true;

  if (stale_ || position < lineStart_ || position > lineEnd_) cacheLine(position);

  // Number of words that start before the position.
  auto after = std::lower_bound(wordRanges_.begin(), wordRanges_.end(), position,
                                [](const auto& word, std::size_t p) { return word.first < p; });
  if (after == wordRanges_.begin()) return true;
  return std::prev(after)->second <= position;
}

void WordBoundaries::cacheLine(std::size_t position) {
  std::size_t start = text_.rfind('\n', position == 0 ? 0 : position - 1);
  start = (start == std::string_view::npos || position == 0) ? 0 : start + 1;
  std::size_t end = text_.find('\n', position);
  if (end == std::string_view::npos) end = text_.size();
  lineStart_ = start;
  lineEnd_ = end;
  stale_ = false;
  wordRanges_ = wordsOf(text_.substr(start, end - start));
  for (auto& word : wordRanges_) {
    word.first += start;
    word.second += start;
  }
}

}  // namespace ravo
