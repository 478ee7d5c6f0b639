#include "RavoNotesAutomation/Engine/SectionCommands.h"

#include <algorithm>
#include <set>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/FindMatches.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::SectionCommands {

std::string_view rawValue(Hit::Source source) {
  return source == Hit::Source::body ? "body" : "attachment";
}

std::optional<std::int64_t> nonNegative(const std::optional<std::string>& value, const std::string& name) {
  if (!value) return std::nullopt;
  // The parser has checked that integer options hold a 64-bit integer.
  std::int64_t number = std::stoll(*value);
  if (number < 0) throw AutomationError(ErrorCode::usage, name + " must be non-negative");
  return number;
}

std::string byteSlice(std::string_view text, std::int64_t offset, std::optional<std::int64_t> limit) {
  const auto size = static_cast<std::int64_t>(text.size());
  offset = std::clamp<std::int64_t>(offset, 0, size);
  std::int64_t end = limit ? offset + std::min(std::max<std::int64_t>(*limit, 0), size - offset) : size;
  std::int64_t from = indexAtOrAfter(offset, text);
  std::int64_t to = indexAtOrBefore(end, text);
  if (from >= to) return {};
  return std::string(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

std::string_view utf8Range(std::string_view text, std::int64_t lower, std::int64_t upper) {
  return text.substr(static_cast<std::size_t>(lower), static_cast<std::size_t>(upper - lower));
}

std::string snippet(std::string_view text, std::int64_t start, std::int64_t end, std::int64_t radius) {
  std::int64_t from = indexAtOrAfter(start, text);
  std::int64_t to = std::max(from, indexAtOrBefore(end, text));
  if (radius > 0) {
    // Steps are whole characters; an end inside a character reaches that
    // character's edge with its first step.
    const std::vector<std::size_t> bounds = unicode::graphemeBoundaries(text);
    const auto last = static_cast<std::int64_t>(bounds.size()) - 1;
    auto k = static_cast<std::int64_t>(std::upper_bound(bounds.begin(), bounds.end(), static_cast<std::size_t>(from)) -
                                       bounds.begin()) -
             1;
    std::int64_t steps = bounds[static_cast<std::size_t>(k)] == static_cast<std::size_t>(from) ? radius : radius - 1;
    from = static_cast<std::int64_t>(bounds[static_cast<std::size_t>(std::max<std::int64_t>(0, k - steps))]);
    auto j = static_cast<std::int64_t>(std::lower_bound(bounds.begin(), bounds.end(), static_cast<std::size_t>(to)) -
                                       bounds.begin());
    steps = bounds[static_cast<std::size_t>(j)] == static_cast<std::size_t>(to) ? radius : radius - 1;
    to = static_cast<std::int64_t>(bounds[static_cast<std::size_t>(std::min(last, j + steps))]);
  }
  return std::string(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
}

std::vector<Hit> findHits(std::string_view needle, const NoteSections& sections,
                          const std::map<std::string, std::string>& ocrTexts, const std::vector<AttachmentLink>& links,
                          const std::optional<SectionAddress>& address, std::int64_t context) {
  const std::string& text = sections.text();
  std::optional<ByteRange> searchRange;
  if (address) searchRange = sections.range(sections.resolve(*address));
  const std::int64_t half = context / 2;

  struct Numbered {
    Hit hit;
    std::size_t order;
  };
  std::vector<Numbered> hits;
  MatchOptions options;
  options.range = searchRange;
  options.caseInsensitive = true;
  for (const ByteRange& match : findMatches(needle, text, options)) {
    hits.push_back({Hit{match.start, match.length(), snippet(text, match.start, match.end, half),
                        sections.entry(match.start), Hit::Source::body},
                    hits.size()});
  }

  if (!ocrTexts.empty() && !needle.empty()) {
    std::set<std::string> searched;
    MatchOptions whole;
    whole.caseInsensitive = true;
    for (const AttachmentLink& link : links) {
      if (searchRange && !searchRange->contains(link.offset)) continue;
      std::string key = unicode::lowercased(unicode::nfc(link.filename));
      auto recognised = ocrTexts.find(key);
      if (recognised == ocrTexts.end() || !searched.insert(key).second) continue;
      const std::string& ocr = recognised->second;
      for (const ByteRange& match : findMatches(needle, ocr, whole)) {
        hits.push_back({Hit{link.offset, match.length(), snippet(ocr, match.start, match.end, half),
                            sections.entry(link.offset), Hit::Source::attachment},
                        hits.size()});
      }
    }
  }

  std::stable_sort(hits.begin(), hits.end(), [](const Numbered& a, const Numbered& b) {
    if (a.hit.offset != b.hit.offset) return a.hit.offset < b.hit.offset;
    if (a.hit.source != b.hit.source) return a.hit.source == Hit::Source::body;
    return a.order < b.order;
  });
  std::vector<Hit> sorted;
  sorted.reserve(hits.size());
  for (Numbered& numbered : hits) sorted.push_back(std::move(numbered.hit));
  return sorted;
}

}  // namespace ravo::SectionCommands
