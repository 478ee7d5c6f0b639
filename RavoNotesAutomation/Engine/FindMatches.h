#pragma once
// Finding the occurrences of a string in a note text.
//
// findMatches reports non-overlapping occurrences as UTF-8 byte ranges that
// line up with section ranges. Unless the query holds a line feed or carriage
// return, canonically equivalent forms match each other (a precomposed "é"
// matches "e" + U+0301); with caseInsensitive, full Unicode case folding
// without a locale is used ("STRASSE" matches "straße"). A match always covers
// whole Unicode scalars and never splits a base character from the combining
// marks that follow it.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/Engine/ByteRange.h"

namespace ravo {

struct MatchOptions {
  // Search only inside this byte range; none searches the whole text. Bounds
  // are clamped to the text and moved to scalar boundaries inward.
  std::optional<ByteRange> range;
  bool caseInsensitive = false;
  // Both ends of a match must be word boundaries (see WordBoundaries).
  bool wholeWord = false;
  // At most this many matches; none means no limit, 0 gives none.
  std::optional<std::int64_t> limit;
};

// The non-overlapping matches of `query` in `text`, in text order. An empty
// query matches nothing. Never throws except std::bad_alloc.
[[nodiscard]] std::vector<ByteRange> findMatches(std::string_view query, std::string_view text,
                                                 const MatchOptions& options = {});

// `byteOffset` clamped to [0, text.size()] and moved forward past UTF-8
// continuation bytes (never beyond the end).
[[nodiscard]] std::int64_t indexAtOrAfter(std::int64_t byteOffset, std::string_view text);
// `byteOffset` clamped to [0, text.size()] and moved back over UTF-8
// continuation bytes; the end of the text stays the end.
[[nodiscard]] std::int64_t indexAtOrBefore(std::int64_t byteOffset, std::string_view text);

}  // namespace ravo
