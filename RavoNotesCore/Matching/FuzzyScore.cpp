#include "RavoNotesCore/Matching/FuzzyScore.h"

#include <algorithm>
#include <vector>

#include "RavoNotesCore/Text/TextHelpers.h"

namespace ravo {
namespace {

constexpr std::int64_t kNone = fuzzyScoreUnreachable;
constexpr std::int64_t kMatch = 16;
constexpr std::int64_t kFirstScalarMultiplier = 2;
constexpr std::int64_t kStartBonus = 10;
constexpr std::int64_t kBoundaryBonus = 8;
constexpr std::int64_t kWordBonus = 0;
constexpr std::int64_t kGapStart = 3;
constexpr std::int64_t kGapExtension = 1;
constexpr std::int64_t kMinimumRunBonus = 4;

constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

// ASCII is decided by ranges; only other scalars reach the Unicode tables.
bool isBonusWordScalar(char32_t scalar) {
  if (scalar < 0x80) {
    return (scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z') ||
           (scalar >= U'0' && scalar <= U'9');
  }
  return isWordScalar(scalar);
}

struct Rows {
  std::int64_t* bonus;
  std::int64_t* score[2];
  std::int64_t* run[2];
};

Rows rowsIn(std::int64_t* base, std::size_t stride) {
  return {base, {base + stride, base + 2 * stride}, {base + 3 * stride, base + 4 * stride}};
}

std::optional<std::int64_t> scoreRegion(std::u32string_view pattern, std::u32string_view text, std::size_t left,
                                        std::size_t width, Rows rows) {
  const std::size_t m = pattern.size();
  std::int64_t* bonus = rows.bonus;
  for (std::size_t c = 0; c < width; ++c) {
    std::size_t a = left + c;
    bonus[c] = a == 0 ? kStartBonus : (isBonusWordScalar(text[a - 1]) ? kWordBonus : kBoundaryBonus);
  }

  int current = 0;
  {
    std::int64_t* score = rows.score[current];
    std::int64_t* run = rows.run[current];
    for (std::size_t c = 0; c < width; ++c) {
      bool hit = text[left + c] == pattern[0];
      score[c] = hit ? kMatch + kFirstScalarMultiplier * bonus[c] : kNone;
      run[c] = bonus[c];
    }
  }

  for (std::size_t k = 1; k < m; ++k) {
    const char32_t q = pattern[k];
    const std::int64_t* previousScore = rows.score[current];
    const std::int64_t* previousRun = rows.run[current];
    std::int64_t* score = rows.score[1 - current];
    std::int64_t* run = rows.run[1 - current];
    score[0] = kNone;
    run[0] = 0;
    std::int64_t gap = kNone;
    for (std::size_t c = 1; c < width; ++c) {
      if (c >= 2) {
        std::int64_t extended = gap == kNone ? kNone : gap - kGapExtension;
        std::int64_t opened = previousScore[c - 2] == kNone ? kNone : previousScore[c - 2] - kGapStart;
        gap = std::max(extended, opened);
      }
      if (text[left + c] != q) {
        score[c] = kNone;
        run[c] = 0;
        continue;
      }
      std::int64_t afterGap = gap == kNone ? kNone : gap + kMatch + bonus[c];
      std::int64_t best = afterGap;
      std::int64_t bestRun = bonus[c];
      if (previousScore[c - 1] != kNone) {
        std::int64_t r = std::max({previousRun[c - 1], bonus[c], kMinimumRunBonus});
        std::int64_t inRun = previousScore[c - 1] + kMatch + r;
        if (afterGap == kNone || inRun >= afterGap) {
          best = inRun;
          bestRun = r;
        }
      }
      score[c] = best;
      run[c] = bestRun;
    }
    current = 1 - current;
  }

  const std::int64_t* last = rows.score[current];
  std::int64_t best = kNone;
  for (std::size_t c = 0; c < width; ++c) best = std::max(best, last[c]);
  if (best == kNone) return std::nullopt;
  return best;
}

}  // namespace

std::optional<std::int64_t> fuzzyScore(std::u32string_view pattern, std::u32string_view text, std::ptrdiff_t stride,
                                       std::span<std::int64_t> scratch) {
  const std::size_t m = pattern.size();
  const std::size_t n = text.size();
  if (m == 0) return 0;
  if (n < m) return std::nullopt;

  // The first occurrence of the first pattern scalar, on the way to proving
  // the whole pattern is a subsequence at all.
  std::size_t left = kNotFound;
  std::size_t matched = 0;
  for (std::size_t i = 0; i < n && matched < m; ++i) {
    if (text[i] != pattern[matched]) continue;
    if (matched == 0) left = i;
    ++matched;
  }
  if (matched < m) return std::nullopt;

  // The last occurrence of the last pattern scalar from which the pattern can
  // still be matched backwards down to `left`.
  std::size_t right = kNotFound;
  std::size_t l = m - 1;
  for (std::size_t i = n; i-- > left;) {
    if (text[i] != pattern[l]) continue;
    if (right == kNotFound) right = i;
    if (l == 0) break;
    --l;
  }
  const std::size_t width = right - left + 1;

  // Five rows of `width` cells must fit in the caller's buffer; a stride or
  // buffer too small for them is a caller's mistake that must not turn into
  // writes past the end.
  if (stride > 0 && static_cast<std::size_t>(stride) >= width &&
      static_cast<std::size_t>(stride) <= scratch.size() / 5) {
    return scoreRegion(pattern, text, left, width, rowsIn(scratch.data(), static_cast<std::size_t>(stride)));
  }
  std::vector<std::int64_t> own(fuzzyScratchSize(width));
  return scoreRegion(pattern, text, left, width, rowsIn(own.data(), width));
}

}  // namespace ravo
