#pragma once
// The matching core of quick open: a flat store of candidate keys
// (QuickOpen::Corpus), a 64-bit pre-filter and the fuzzy score of one key.
//
// Keys are folded with SearchText::fold before they are added; a typed query
// is folded the same way and stripped of whitespace (queryScalars), so
// "Wiki Links" searches as "wikilinks". Everything works on Unicode scalars.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Matching/FuzzyScore.h"

namespace ravo {

struct QuickOpen {
  // All keys of one kind of candidate, concatenated into one scalar array so
  // that ranking decodes nothing. Key k occupies scalars[starts[k] ..< starts[k + 1]].
  class Corpus {
   public:
    // Adds one key given as UTF-8 (invalid bytes read as U+FFFD); an empty
    // key adds an empty range with mask 0.
    void append(std::string_view key);

    [[nodiscard]] std::size_t count() const { return masks_.size(); }
    [[nodiscard]] std::u32string_view key(std::size_t index) const {
      return std::u32string_view(scalars_).substr(static_cast<std::size_t>(starts_[index]),
                                                  static_cast<std::size_t>(starts_[index + 1] - starts_[index]));
    }
    // The pre-filter: a key whose mask lacks a bit of the query's mask cannot
    // hold every query scalar and is not scored.
    [[nodiscard]] bool mayContain(std::size_t index, std::uint64_t queryMask) const {
      return (queryMask & ~masks_[index]) == 0;
    }

    [[nodiscard]] const std::u32string& scalars() const { return scalars_; }
    [[nodiscard]] const std::vector<std::int64_t>& starts() const { return starts_; }
    [[nodiscard]] const std::vector<std::uint64_t>& masks() const { return masks_; }
    // The longest key in scalars; 0 while the corpus is empty.
    [[nodiscard]] std::int64_t maxLength() const { return maxLength_; }

    friend bool operator==(const Corpus&, const Corpus&) = default;

   private:
    std::u32string scalars_;
    std::vector<std::int64_t> starts_{0};
    std::vector<std::uint64_t> masks_;
    std::int64_t maxLength_ = 0;
  };

  // The working memory of one ranking pass over one corpus: five rows as wide
  // as its longest key (at least 1). Allocated once per pass, reused for every
  // key; one pass at a time per Scratch.
  class Scratch {
   public:
    explicit Scratch(const Corpus& corpus);
    [[nodiscard]] std::int64_t width() const { return width_; }
    [[nodiscard]] std::span<std::int64_t> cells() { return cells_; }

   private:
    std::int64_t width_;
    std::vector<std::int64_t> cells_;
  };

  // Bit (v mod 64) set for every scalar value v.
  [[nodiscard]] static std::uint64_t mask(std::u32string_view scalars);

  // The text without its White_Space scalars.
  [[nodiscard]] static std::string removingWhitespace(std::string_view text);

  // A typed query as the scorer takes it: folded with SearchText::fold, then
  // without whitespace.
  [[nodiscard]] static std::u32string queryScalars(std::string_view typed);

  // The score of `query` against one key, or nothing when the query is no
  // subsequence of it; 0 for an empty query. The same scorer as fuzzyScore.
  [[nodiscard]] static std::optional<std::int64_t> score(std::u32string_view query, std::u32string_view key,
                                                         std::int64_t width, std::span<std::int64_t> scratch) {
    return fuzzyScore(query, key, static_cast<std::ptrdiff_t>(width), scratch);
  }
  [[nodiscard]] static std::optional<std::int64_t> score(std::u32string_view query, std::u32string_view key,
                                                         Scratch& scratch) {
    return score(query, key, scratch.width(), scratch.cells());
  }
};

}  // namespace ravo
