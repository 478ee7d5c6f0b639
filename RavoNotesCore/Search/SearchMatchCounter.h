#pragma once
// How often a parsed search query occurs in one note text: the "matches"
// field of search results.
//
// Word and phrase needles are found in case-folded text (per scalar, full
// lowercase mapping, sharp s as "ss" when a needle needs it; diacritics stay
// distinct); tag needles match the tags written in the note. Overlapping hits
// count once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Search/SearchExpr.h"

namespace ravo {

class SearchMatchCounter {
 public:
  SearchMatchCounter() = delete;

  struct Needle {
    std::string text;
    bool isPhrase = false;
    std::optional<TagMode> tag;  // none: a text needle
    friend bool operator==(const Needle&, const Needle&) = default;
  };

  // Appends the query's distinct needles (words, phrases and tag terms;
  // nothing under a negation or of a special search) to `needles`.
  static void collectNeedles(const SearchExpr& query, std::vector<Needle>& needles);

  // The number of groups of overlapping hits of the needles in `text`.
  [[nodiscard]] static std::int64_t count(const std::vector<Needle>& needles, std::string_view text);

  // The folded bytes of a text with, per byte, the source scalar's byte range
  // (fold() always fills the ranges; empty ranges mean byte i came from byte i).
  struct Folded {
    std::string bytes;
    std::vector<std::int64_t> sourceStart;
    std::vector<std::int64_t> sourceEnd;
  };
  [[nodiscard]] static Folded fold(std::string_view text, bool sharpS);
};

}  // namespace ravo
