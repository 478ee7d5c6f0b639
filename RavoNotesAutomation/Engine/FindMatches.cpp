#include "RavoNotesAutomation/Engine/FindMatches.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "RavoNotesAutomation/Common/WordBoundaries.h"

namespace ravo {
namespace {

bool isContinuationByte(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

enum class Comparison { literal, canonical };

// Turns one scalar into the code points that take part in the comparison:
// itself (literal), or its full canonical decomposition; with case folding,
// its full case folding (decomposed again in canonical mode).
class ScalarFolder {
 public:
  ScalarFolder(Comparison comparison, bool foldCase) : comparison_(comparison), foldCase_(foldCase) {
    UErrorCode status = U_ZERO_ERROR;
    nfd_ = unorm2_getNFDInstance(&status);
    if (U_FAILURE(status)) nfd_ = nullptr;
  }

  void append(UChar32 scalar, std::u32string& out) const {
    if (scalar < 0x80) {
      char32_t c = static_cast<char32_t>(scalar);
      if (foldCase_ && c >= 'A' && c <= 'Z') c += 'a' - 'A';
      out.push_back(c);
      return;
    }
    std::array<UChar, 64> buffer{};
    int32_t length = 0;
    U16_APPEND_UNSAFE(buffer.data(), length, scalar);
    if (comparison_ == Comparison::canonical) length = decompose(buffer, length);
    if (foldCase_) {
      std::array<UChar, 64> folded{};
      UErrorCode status = U_ZERO_ERROR;
      int32_t foldedLength = u_strFoldCase(folded.data(), static_cast<int32_t>(folded.size()), buffer.data(), length,
                                           U_FOLD_CASE_DEFAULT, &status);
      if (U_SUCCESS(status) && foldedLength <= static_cast<int32_t>(folded.size())) {
        buffer = folded;
        length = foldedLength;
        if (comparison_ == Comparison::canonical) length = decompose(buffer, length);
      }
    }
    for (int32_t i = 0; i < length;) {
      UChar32 c;
      U16_NEXT(buffer.data(), i, length, c);
      out.push_back(static_cast<char32_t>(c));
    }
  }

 private:
  int32_t decompose(std::array<UChar, 64>& buffer, int32_t length) const {
    if (nfd_ == nullptr) return length;
    std::array<UChar, 64> decomposed{};
    UErrorCode status = U_ZERO_ERROR;
    int32_t result = unorm2_normalize(nfd_, buffer.data(), length, decomposed.data(),
                                      static_cast<int32_t>(decomposed.size()), &status);
    if (U_FAILURE(status) || result > static_cast<int32_t>(decomposed.size())) return length;
    buffer = decomposed;
    return result;
  }

  Comparison comparison_;
  bool foldCase_;
  const UNormalizer2* nfd_ = nullptr;
};

// The searched part of the text in comparison form, with the way back to the
// text's bytes: unit i came from scalar owner[i], which spans the bytes
// scalarStarts[owner[i]] .. scalarStarts[owner[i] + 1].
struct FoldedText {
  std::u32string units;
  std::vector<std::size_t> owner;
  std::vector<std::int64_t> scalarStarts;  // one more entry than scalars
  std::vector<std::size_t> firstUnit;      // per scalar, one more entry than scalars
};

FoldedText foldRange(std::string_view text, std::int64_t start, std::int64_t end, const ScalarFolder& folder) {
  FoldedText folded;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  int32_t position = static_cast<int32_t>(start);
  const int32_t limit = static_cast<int32_t>(end);
  while (position < limit) {
    folded.scalarStarts.push_back(position);
    folded.firstUnit.push_back(folded.units.size());
    UChar32 scalar;
    U8_NEXT(bytes, position, limit, scalar);
    if (scalar < 0) scalar = 0xFFFD;
    folder.append(scalar, folded.units);
    folded.owner.resize(folded.units.size(), folded.scalarStarts.size() - 1);
  }
  folded.scalarStarts.push_back(limit);
  folded.firstUnit.push_back(folded.units.size());
  return folded;
}

std::u32string foldQuery(std::string_view query, const ScalarFolder& folder) {
  std::u32string units;
  const auto* bytes = reinterpret_cast<const uint8_t*>(query.data());
  int32_t position = 0;
  const int32_t limit = static_cast<int32_t>(query.size());
  while (position < limit) {
    UChar32 scalar;
    U8_NEXT(bytes, position, limit, scalar);
    if (scalar < 0) scalar = 0xFFFD;
    folder.append(scalar, units);
  }
  return units;
}

}  // namespace

std::int64_t indexAtOrAfter(std::int64_t byteOffset, std::string_view text) {
  const auto size = static_cast<std::int64_t>(text.size());
  std::int64_t position = std::clamp<std::int64_t>(byteOffset, 0, size);
  while (position < size && isContinuationByte(static_cast<unsigned char>(text[position]))) ++position;
  return position;
}

std::int64_t indexAtOrBefore(std::int64_t byteOffset, std::string_view text) {
  const auto size = static_cast<std::int64_t>(text.size());
  std::int64_t position = std::clamp<std::int64_t>(byteOffset, 0, size);
  while (position > 0 && position < size && isContinuationByte(static_cast<unsigned char>(text[position]))) --position;
  return position;
}

std::vector<ByteRange> findMatches(std::string_view query, std::string_view text, const MatchOptions& options) {
  std::vector<ByteRange> matches;
  if (query.empty()) return matches;
  if (options.limit && *options.limit <= 0) return matches;

  const auto size = static_cast<std::int64_t>(text.size());
  std::int64_t lower = 0;
  std::int64_t upper = size;
  if (options.range) {
    lower = std::clamp<std::int64_t>(options.range->start, 0, size);
    upper = std::clamp<std::int64_t>(options.range->end, 0, size);
  }
  if (lower == upper) return matches;
  const std::int64_t searchStart = indexAtOrAfter(lower, text);
  const std::int64_t searchEnd = indexAtOrBefore(upper, text);
  if (searchStart >= searchEnd) return matches;

  const bool literal = query.find_first_of("\n\r") != std::string_view::npos;
  const Comparison comparison = literal ? Comparison::literal : Comparison::canonical;
  const ScalarFolder folder(comparison, options.caseInsensitive);
  const std::u32string needle = foldQuery(query, folder);
  if (needle.empty()) return matches;
  const FoldedText haystack = foldRange(text, searchStart, searchEnd, folder);
  const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());

  std::optional<WordBoundaries> words;
  if (options.wholeWord) words.emplace(text);

  const std::size_t scalarCount = haystack.scalarStarts.size() - 1;
  std::size_t from = 0;  // unit index where the next search starts; always a scalar's first unit
  while (from < haystack.units.size()) {
    if (options.limit && static_cast<std::int64_t>(matches.size()) >= *options.limit) break;
    auto found =
        std::search(haystack.units.begin() + static_cast<std::ptrdiff_t>(from), haystack.units.end(), searcher);
    if (found == haystack.units.end()) break;
    const auto first = static_cast<std::size_t>(found - haystack.units.begin());
    const std::size_t last = first + needle.size() - 1;
    const std::size_t firstOwner = haystack.owner[first];
    const std::size_t lastOwner = haystack.owner[last];

    bool accepted = haystack.firstUnit[firstOwner] == first && haystack.firstUnit[lastOwner + 1] == last + 1;
    // A match may not split a base character from the combining marks after it.
    if (accepted && comparison == Comparison::canonical && last + 1 < haystack.units.size() &&
        u_getCombiningClass(static_cast<UChar32>(haystack.units[last + 1])) != 0)
      accepted = false;
    const std::int64_t start = haystack.scalarStarts[firstOwner];
    const std::int64_t end = haystack.scalarStarts[lastOwner + 1];
    if (accepted && start == end) accepted = false;
    if (accepted && words &&
        !(words->isBoundary(static_cast<std::size_t>(start)) && words->isBoundary(static_cast<std::size_t>(end))))
      accepted = false;

    if (accepted) {
      matches.push_back({start, end});
      from = last + 1;
    } else {
      const std::size_t next = firstOwner + 1;
      from = next >= scalarCount ? haystack.units.size() : haystack.firstUnit[next];
    }
  }
  return matches;
}

}  // namespace ravo
