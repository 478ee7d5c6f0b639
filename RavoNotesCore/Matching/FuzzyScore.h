#pragma once
// The fuzzy scorer behind quick open: how well a short pattern matches one
// candidate text as an ordered, not necessarily contiguous, subsequence of its
// Unicode scalars.
//
// Matches at the start of the text or just after a non-word scalar score
// higher, and so do runs of consecutive matches; skipped scalars cost a
// little (3 for the first of a gap, 1 for each further one). Scalars compare
// exactly: the caller folds case and accents on both sides beforehand.
//
// The work is a dynamic programme over the stretch of the text between the
// first occurrence of the pattern's first scalar and the last occurrence of
// its last one, held in a scratch buffer the caller owns and reuses for every
// candidate, so a call allocates nothing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ravo {

// The value of a cell no placement of the pattern reaches; below every
// reachable score.
inline constexpr std::int64_t fuzzyScoreUnreachable = -(std::int64_t{1} << 61);

// The number of scratch entries a scorer with rows of `stride` cells uses.
[[nodiscard]] constexpr std::size_t fuzzyScratchSize(std::size_t stride) {
  return 5 * (stride == 0 ? 1 : stride);
}

// Returns the score (possibly negative), or nothing when `pattern` is no
// subsequence of `text`. An empty pattern scores 0 against any text.
//
// `scratch` holds five rows of `stride` entries (bonuses, two score rows, two
// run-bonus rows); a stride of at least text.size() and a buffer of
// fuzzyScratchSize(stride) entries always suffice. Its contents on entry do
// not matter and mean nothing afterwards. When stride and buffer cannot hold
// the stretch being scored (a caller's mistake), the scorer works in a buffer
// of its own instead of writing outside `scratch`; the result is the same.
//
// Thread-safe for calls with different scratch buffers.
[[nodiscard]] std::optional<std::int64_t> fuzzyScore(std::u32string_view pattern, std::u32string_view text,
                                                     std::ptrdiff_t stride, std::span<std::int64_t> scratch);

}  // namespace ravo
