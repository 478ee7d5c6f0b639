#include "RavoNotesCore/Matching/QuickOpen.h"

#include <algorithm>

#include "RavoNotesCore/Search/SearchText.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

void QuickOpen::Corpus::append(std::string_view key) {
  const std::size_t begin = scalars_.size();
  // Decoding straight into the flat array needs no temporary per key.
  scalars_ += unicode::scalars(key);
  std::u32string_view added = std::u32string_view(scalars_).substr(begin);
  maxLength_ = std::max(maxLength_, static_cast<std::int64_t>(added.size()));
  starts_.push_back(static_cast<std::int64_t>(scalars_.size()));
  masks_.push_back(QuickOpen::mask(added));
}

QuickOpen::Scratch::Scratch(const Corpus& corpus)
    : width_(std::max<std::int64_t>(corpus.maxLength(), 1)),
      cells_(fuzzyScratchSize(static_cast<std::size_t>(width_))) {}

std::uint64_t QuickOpen::mask(std::u32string_view scalars) {
  std::uint64_t bits = 0;
  for (char32_t c : scalars) bits |= std::uint64_t{1} << (static_cast<std::uint32_t>(c) % 64);
  return bits;
}

std::string QuickOpen::removingWhitespace(std::string_view text) {
  std::u32string scalars = unicode::scalars(text);
  std::erase_if(scalars, [](char32_t c) { return unicode::isWhitespace(c); });
  return unicode::fromScalars(scalars);
}

std::u32string QuickOpen::queryScalars(std::string_view typed) {
  std::u32string scalars = unicode::scalars(SearchText::fold(typed));
  std::erase_if(scalars, [](char32_t c) { return unicode::isWhitespace(c); });
  return scalars;
}

}  // namespace ravo
