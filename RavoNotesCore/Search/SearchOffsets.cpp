#include "RavoNotesCore/Search/SearchOffsets.h"

#include <algorithm>

#include "RavoNotesCore/Search/FoldedText.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::SearchOffsets {
namespace {

using search_internal::FoldedText;

std::u32string trimmedPattern(const std::string& term) {
  std::u32string scalars = unicode::scalars(unicode::foldCaseAndDiacritics(term));
  std::size_t begin = 0;
  std::size_t end = scalars.size();
  while (begin < end && unicode::isWhitespace(scalars[begin])) ++begin;
  while (end > begin && unicode::isWhitespace(scalars[end - 1])) --end;
  return scalars.substr(begin, end - begin);
}

struct Matches {
  FoldedText folded;
  std::vector<SourceRange> ranges;
};

Matches findMatches(const std::vector<std::string>& terms, std::string_view text) {
  Matches matches;
  std::vector<std::u32string> patterns;
  for (const std::string& term : terms) {
    std::u32string pattern = trimmedPattern(term);
    if (!pattern.empty()) patterns.push_back(std::move(pattern));
  }
  if (patterns.empty()) return matches;

  matches.folded = search_internal::foldByCharacter(text, unicode::foldCaseAndDiacritics);
  const FoldedText& folded = matches.folded;
  std::vector<SourceRange> found;
  for (const std::u32string& pattern : patterns) {
    search_internal::forEachOccurrence(folded.scalars, pattern, [&](std::size_t start) {
      std::size_t first = folded.source[start];
      std::size_t last = folded.source[start + pattern.size() - 1];
      found.push_back({folded.utf16Starts[first], folded.utf16Starts[last + 1]});
      return true;
    });
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const SourceRange& a, const SourceRange& b) { return a.lowerBound < b.lowerBound; });
  for (const SourceRange& range : found) {
    if (!matches.ranges.empty() && range.lowerBound < matches.ranges.back().upperBound) {
      matches.ranges.back().upperBound = std::max(matches.ranges.back().upperBound, range.upperBound);
    } else {
      matches.ranges.push_back(range);
    }
  }
  return matches;
}

bool isLetterOrNumber(char32_t firstScalar) {
  return unicode::isAlphabetic(firstScalar) || unicode::hasNumericType(firstScalar);
}

}  // namespace

std::vector<SourceRange> sourceRanges(const std::vector<std::string>& terms, std::string_view text) {
  return findMatches(terms, text).ranges;
}

std::optional<SourceRange> firstMatch(const std::vector<std::string>& terms, std::string_view text) {
  Matches matches = findMatches(terms, text);
  if (matches.ranges.empty()) return std::nullopt;
  const std::vector<std::size_t>& starts = matches.folded.utf16Starts;
  for (const SourceRange& range : matches.ranges) {
    if (range.lowerBound == 0) return range;
    // Ranges begin at character starts, so the character before is found exactly.
    auto it = std::lower_bound(starts.begin(), starts.end(), range.lowerBound);
    std::size_t before = static_cast<std::size_t>(it - starts.begin()) - 1;
    if (!isLetterOrNumber(matches.folded.firstScalars[before])) return range;
  }
  return matches.ranges.front();
}

}  // namespace ravo::SearchOffsets
