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
  return snippet(text, radius > 0 ? unicode::graphemeBoundaries(text) : std::vector<std::size_t>{}, start, end, radius);
}

std::string snippet(std::string_view text, const std::vector<std::size_t>& bounds, std::int64_t start, std::int64_t end,
                    std::int64_t radius) {
  std::int64_t from = indexAtOrAfter(start, text);
  std::int64_t to = std::max(from, indexAtOrBefore(end, text));
  if (radius > 0 && !bounds.empty()) {
    // Steps are whole characters; an end inside a character reaches that
    // character's edge with its first step.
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

namespace {

// A hit before its snippet and section are built: where it is reported and
// where the match lies in the text it was found in.
struct Located {
  std::int64_t offset = 0;
  const std::string* text = nullptr;  // the note text or one recognised text
  ByteRange match;
  Hit::Source source = Hit::Source::body;
};

// Every hit in report order, at the cost of the searches alone.
std::vector<Located> locateHits(std::string_view needle, const NoteSections& sections,
                                const std::map<std::string, std::string>& ocrTexts,
                                const std::vector<AttachmentLink>& links,
                                const std::optional<SectionAddress>& address) {
  const std::string& text = sections.text();
  std::optional<ByteRange> searchRange;
  if (address) searchRange = sections.range(sections.resolve(*address));

  std::vector<Located> hits;
  MatchOptions options;
  options.range = searchRange;
  options.caseInsensitive = true;
  for (const ByteRange& match : findMatches(needle, text, options)) {
    hits.push_back({match.start, &text, match, Hit::Source::body});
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
      for (const ByteRange& match : findMatches(needle, recognised->second, whole)) {
        hits.push_back({link.offset, &recognised->second, match, Hit::Source::attachment});
      }
    }
  }

  // Stable: hits of one source keep the order they were found in.
  std::stable_sort(hits.begin(), hits.end(), [](const Located& a, const Located& b) {
    if (a.offset != b.offset) return a.offset < b.offset;
    return a.source == Hit::Source::body && b.source != Hit::Source::body;
  });
  return hits;
}

}  // namespace

std::vector<Hit> findHits(std::string_view needle, const NoteSections& sections,
                          const std::map<std::string, std::string>& ocrTexts, const std::vector<AttachmentLink>& links,
                          const std::optional<SectionAddress>& address, std::int64_t context,
                          std::optional<std::int64_t> limit) {
  std::vector<Located> located = locateHits(needle, sections, ocrTexts, links, address);
  if (limit && static_cast<std::int64_t>(located.size()) > std::max<std::int64_t>(*limit, 0)) {
    located.resize(static_cast<std::size_t>(std::max<std::int64_t>(*limit, 0)));
  }
  const std::int64_t half = context / 2;
  // Each text's boundaries are worked out once, and only for a text a shown
  // hit lies in.
  std::map<const std::string*, std::vector<std::size_t>> bounds;
  std::vector<Hit> hits;
  hits.reserve(located.size());
  for (const Located& hit : located) {
    auto found = bounds.find(hit.text);
    if (found == bounds.end() && half > 0)
      found = bounds.emplace(hit.text, unicode::graphemeBoundaries(*hit.text)).first;
    static const std::vector<std::size_t> none;
    const std::vector<std::size_t>& textBounds = found == bounds.end() ? none : found->second;
    hits.push_back(Hit{hit.offset, hit.match.length(),
                       snippet(*hit.text, textBounds, hit.match.start, hit.match.end, half), sections.entry(hit.offset),
                       hit.source});
  }
  return hits;
}

std::int64_t countHits(std::string_view needle, const NoteSections& sections,
                       const std::map<std::string, std::string>& ocrTexts, const std::vector<AttachmentLink>& links,
                       const std::optional<SectionAddress>& address) {
  return static_cast<std::int64_t>(locateHits(needle, sections, ocrTexts, links, address).size());
}

}  // namespace ravo::SectionCommands
