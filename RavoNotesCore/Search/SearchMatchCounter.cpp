#include "RavoNotesCore/Search/SearchMatchCounter.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <utility>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

constexpr std::string_view sharpS = "\xC3\x9F";

using Range = std::pair<std::int64_t, std::int64_t>;

bool isWordCharacter(UChar32 c) {
  return c == '_' || u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
         u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

UChar32 scalarBefore(std::string_view bytes, std::size_t position) {
  if (position == 0) return U_SENTINEL;
  int32_t i = static_cast<int32_t>(position);
  UChar32 c;
  U8_PREV(reinterpret_cast<const uint8_t*>(bytes.data()), 0, i, c);
  return c;
}

UChar32 scalarAt(std::string_view bytes, std::size_t position) {
  if (position >= bytes.size()) return U_SENTINEL;
  int32_t i = static_cast<int32_t>(position);
  UChar32 c;
  U8_NEXT(reinterpret_cast<const uint8_t*>(bytes.data()), i, static_cast<int32_t>(bytes.size()), c);
  return c;
}

bool needsBoundaries(const std::string& folded) {
  bool hasWordCharacter = false;
  for (char32_t c : unicode::scalars(folded)) {
    if (unicode::isWhitespace(c)) return false;
    if (isWordCharacter(static_cast<UChar32>(c))) hasWordCharacter = true;
  }
  return hasWordCharacter;
}

void findFolded(const std::string& needle, const SearchMatchCounter::Folded& text, bool boundaries,
                std::vector<Range>& ranges) {
  if (needle.size() > text.bytes.size()) return;
  std::size_t position = 0;
  while (true) {
    position = text.bytes.find(needle, position);
    if (position == std::string::npos) return;
    const std::size_t end = position + needle.size();
    if (boundaries) {
      const UChar32 before = scalarBefore(text.bytes, position);
      const UChar32 after = scalarAt(text.bytes, end);
      if ((before >= 0 && isWordCharacter(before)) || (after >= 0 && isWordCharacter(after))) {
        ++position;
        continue;
      }
    }
    if (text.sourceStart.empty()) {
      ranges.emplace_back(position, end);  // folded one byte for one byte
    } else {
      ranges.emplace_back(text.sourceStart[position], text.sourceEnd[end - 1]);
    }
    position = end;
  }
}

}  // namespace

SearchMatchCounter::Folded SearchMatchCounter::fold(std::string_view text, bool sharpSRule) {
  Folded folded;
  folded.bytes.reserve(text.size());
  folded.sourceStart.reserve(text.size());
  folded.sourceEnd.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t position = 0;
  while (position < length) {
    const int32_t start = position;
    if (bytes[position] < 0x80) {
      // Most text is ASCII: one byte in, one byte out, no case mapping call.
      const char c = static_cast<char>(bytes[position]);
      folded.bytes.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c);
      folded.sourceStart.push_back(start);
      folded.sourceEnd.push_back(++position);
      continue;
    }
    UChar32 scalar;
    U8_NEXT(bytes, position, length, scalar);
    if (scalar < 0) scalar = 0xFFFD;
    std::string piece;
    if (scalar < 0x80) {
      piece.push_back(static_cast<char>(scalar >= 'A' && scalar <= 'Z' ? scalar + ('a' - 'A') : scalar));
    } else {
      std::array<UChar, 4> source{};
      int32_t sourceLength = 0;
      U16_APPEND_UNSAFE(source.data(), sourceLength, scalar);
      std::array<UChar, 16> lower{};
      UErrorCode status = U_ZERO_ERROR;
      const int32_t lowerLength =
          u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), source.data(), sourceLength, "", &status);
      if (U_SUCCESS(status)) {
        piece = unicode::fromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(lower.data()),
                                                       static_cast<std::size_t>(lowerLength)));
      } else {
        unicode::appendScalar(piece, static_cast<char32_t>(scalar));
      }
      if (sharpSRule && piece == sharpS) piece = "ss";
    }
    folded.bytes += piece;
    folded.sourceStart.insert(folded.sourceStart.end(), piece.size(), start);
    folded.sourceEnd.insert(folded.sourceEnd.end(), piece.size(), position);
  }
  return folded;
}

void SearchMatchCounter::collectNeedles(const SearchExpr& query, std::vector<Needle>& needles) {
  auto add = [&](Needle needle) {
    if (std::find(needles.begin(), needles.end(), needle) == needles.end()) needles.push_back(std::move(needle));
  };
  switch (query.kind) {
    case SearchExpr::Kind::term:
      add({query.text, false, std::nullopt});
      break;
    case SearchExpr::Kind::phrase:
      add({query.text, true, std::nullopt});
      break;
    case SearchExpr::Kind::tag:
      if (query.mode == TagMode::subtagsOnly) {
        add({query.text + "/", false, std::nullopt});
      } else {
        add({query.text, false, query.mode});
      }
      break;
    case SearchExpr::Kind::special:
    case SearchExpr::Kind::not_:
      break;
    case SearchExpr::Kind::and_:
    case SearchExpr::Kind::or_:
      for (const SearchExpr& member : query.children) collectNeedles(member, needles);
      break;
  }
}

std::int64_t SearchMatchCounter::count(const std::vector<Needle>& needles, std::string_view text) {
  if (needles.empty() || text.empty()) return 0;
  // ASCII text is already in its canonical composition.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::string composedText = ascii ? std::string() : unicode::nfc(text);
  const std::string_view composed = ascii ? text : std::string_view(composedText);
  std::optional<Folded> plain;
  std::optional<Folded> withSharpS;
  // ASCII text folds byte for byte, the same with or without the sharp s
  // rule: its folded bytes alone stand for both, with no source ranges.
  if (ascii) {
    Folded lowered;
    lowered.bytes.assign(text);
    for (char& c : lowered.bytes) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    plain = std::move(lowered);
  }
  std::optional<std::vector<NoteParser::TagSpan>> spans;
  std::vector<Range> ranges;

  for (const Needle& needle : needles) {
    if (needle.tag) {
      if (!spans) spans = NoteParser::tagSpans(composed);
      const std::string key = CanonicalKey::make(needle.text);
      for (const auto& span : *spans) {
        const std::string spanKey = CanonicalKey::make(span.name);
        const bool matches =
            spanKey == key || (*needle.tag == TagMode::withDescendants && spanKey.size() > key.size() &&
                               spanKey.starts_with(key) && spanKey[key.size()] == '/');
        if (matches) ranges.emplace_back(span.bytes.lowerBound, span.bytes.upperBound);
      }
      continue;
    }
    const std::string composedNeedle = unicode::nfc(needle.text);
    std::string folded = fold(composedNeedle, false).bytes;
    if (folded.empty()) continue;
    const Folded* haystack = nullptr;
    if (folded.find("ss") != std::string::npos || folded.find(sharpS) != std::string::npos) {
      folded = fold(composedNeedle, true).bytes;
      if (!withSharpS && !ascii) withSharpS = fold(composed, true);
      haystack = ascii ? &*plain : &*withSharpS;
    } else {
      if (!plain) plain = fold(composed, false);
      haystack = &*plain;
    }
    const bool boundaries = needle.isPhrase && needsBoundaries(folded);
    findFolded(folded, *haystack, boundaries, ranges);
  }

  std::sort(ranges.begin(), ranges.end());
  std::int64_t groups = 0;
  std::int64_t furthest = -1;
  for (const auto& [start, end] : ranges) {
    if (start < furthest) {
      furthest = std::max(furthest, end);
    } else {
      ++groups;
      furthest = end;
    }
  }
  return groups;
}

}  // namespace ravo
