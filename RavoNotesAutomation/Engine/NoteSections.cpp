#include "RavoNotesAutomation/Engine/NoteSections.h"

#include <algorithm>
#include <charconv>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

constexpr std::string_view preambleLine = "preamble";
constexpr std::size_t snippetCharacters = 60;

bool isKeyWhitespace(char32_t scalar) {
  return scalar == '\t' || scalar == '\n' || scalar == '\r' || scalar == ' ' ||
         (scalar > 0x7F && unicode::isWhitespace(scalar));
}

std::vector<std::int64_t> lineStartsOf(std::string_view text) {
  std::vector<std::int64_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') starts.push_back(static_cast<std::int64_t>(i + 1));
  }
  return starts;
}

// A positive decimal ordinal of ASCII digits that fits 64 bits.
std::optional<std::int64_t> ordinal(std::string_view line) {
  if (line.empty() || !std::all_of(line.begin(), line.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(line.data(), line.data() + line.size(), value);
  if (error != std::errc() || end != line.data() + line.size() || value <= 0) return std::nullopt;
  return value;
}

AutomationError notFoundError() {
  return AutomationError(ErrorCode::notFound, "No section matched the address.");
}

}  // namespace

// MARK: - Addresses

SectionAddress SectionAddress::parse(std::string_view text) {
  // Split at line feeds; a carriage return right before a line feed makes one
  // line break character with it that does not split.
  std::vector<std::string> lines;
  std::size_t pieceStart = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool split = i == text.size() || (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'));
    if (!split) continue;
    std::string key = NoteSections::key(text.substr(pieceStart, i - pieceStart));
    if (!key.empty()) lines.push_back(std::move(key));
    pieceStart = i + 1;
  }
  if (lines.empty()) throw AutomationError(ErrorCode::usage, "Address must not be empty");

  SectionAddress address;
  if (lines.size() >= 2 && lines.back() == preambleLine) {
    address.preamble = true;
    lines.pop_back();
  }
  if (lines.size() >= 2) {
    if (auto value = ordinal(lines.back())) {
      address.index = value;
      lines.pop_back();
    }
  }
  address.lines = std::move(lines);
  return address;
}

std::string NoteSections::key(std::string_view text) {
  std::string out;
  bool pendingSpace = false;
  for (char32_t scalar : unicode::scalars(text)) {
    if (isKeyWhitespace(scalar)) {
      pendingSpace = !out.empty();
      continue;
    }
    if (pendingSpace) out += ' ';
    pendingSpace = false;
    unicode::appendScalar(out, scalar);
  }
  return out;
}

// MARK: - Building

NoteSections::NoteSections(std::string text, const std::vector<SectionHeading>& headings) : text_(std::move(text)) {
  build(headings);
}

void NoteSections::build(const std::vector<SectionHeading>& headings) {
  const std::vector<std::int64_t> lineStarts = lineStartsOf(text_);
  const auto textLength = static_cast<std::int64_t>(text_.size());
  std::vector<std::size_t> open;
  std::int64_t previousLine = 0;

  for (const SectionHeading& heading : headings) {
    if (heading.line <= previousLine || heading.line < 1 || heading.line > static_cast<std::int64_t>(lineStarts.size()))
      continue;
    previousLine = heading.line;
    const auto n = static_cast<std::size_t>(heading.line);
    const std::int64_t lineStart = lineStarts[n - 1];
    const std::int64_t lineEnd = n < lineStarts.size() ? lineStarts[n] : textLength;
    std::int64_t contentEnd = lineEnd;
    if (contentEnd > lineStart && text_[contentEnd - 1] == '\n') --contentEnd;
    if (contentEnd > lineStart && text_[contentEnd - 1] == '\r') --contentEnd;
    std::string_view line(text_.data() + lineStart, static_cast<std::size_t>(contentEnd - lineStart));
    if (n == 1 && line.starts_with("\xEF\xBB\xBF")) line.remove_prefix(3);

    while (!open.empty() && sections_[open.back()].level >= heading.level) {
      sections_[open.back()].range.end = lineStart;
      open.pop_back();
    }
    Section section;
    section.level = heading.level;
    section.headingLine = std::string(line);
    section.range = {lineStart, textLength};
    section.headingEnd = lineEnd;
    section.key = key(section.headingLine);
    const std::size_t index = sections_.size();
    if (!open.empty()) {
      section.parent = open.back();
      sections_[open.back()].children.push_back(index);
    }
    sections_.push_back(std::move(section));
    open.push_back(index);
  }

  for (Section& section : sections_) {
    if (section.children.empty()) continue;
    const std::int64_t firstChildStart = sections_[section.children.front()].range.start;
    if (firstChildStart != section.headingEnd) section.preamble = ByteRange{section.headingEnd, firstChildStart};
  }
  if (!sections_.empty() && sections_.front().range.start != 0) {
    lead_ = ByteRange{0, sections_.front().range.start};
  }
  for (std::size_t i = 0; i < sections_.size(); ++i) byKey_[sections_[i].key].push_back(i);
  for (std::size_t i = 0; i < sections_.size(); ++i) sections_[i].address = addressOf(i);
}

// MARK: - Matching and addresses

std::vector<std::size_t> NoteSections::ancestors(std::size_t index) const {
  std::vector<std::size_t> result;
  for (auto parent = sections_[index].parent; parent; parent = sections_[*parent].parent) {
    result.push_back(*parent);
  }
  return result;
}

std::vector<std::size_t> NoteSections::matching(const std::vector<std::string>& lines) const {
  std::vector<std::size_t> result;
  if (lines.empty()) return result;
  auto candidates = byKey_.find(lines.back());
  if (candidates == byKey_.end()) return result;
  if (lines.size() == 1) return candidates->second;

  for (std::size_t candidate : candidates->second) {
    std::vector<std::size_t> chain = ancestors(candidate);
    if (chain.empty()) continue;
    std::reverse(chain.begin(), chain.end());  // root down to the parent
    std::size_t next = 0;                      // next line to find
    for (std::size_t ancestor : chain) {
      if (next + 1 < lines.size() && sections_[ancestor].key == lines[next]) ++next;
    }
    if (next + 1 == lines.size()) result.push_back(candidate);
  }
  return result;
}

std::string NoteSections::addressOf(std::size_t index) const {
  const Section& section = sections_[index];
  const std::vector<std::size_t>& sameKey = byKey_.at(section.key);
  if (sameKey.size() == 1) return section.key;

  const std::vector<std::size_t> chain = ancestors(index);
  for (std::size_t k = 1; k <= chain.size(); ++k) {
    std::vector<std::string> lines;
    for (std::size_t j = k; j-- > 0;) lines.push_back(sections_[chain[j]].key);
    lines.push_back(section.key);
    if (matching(lines).size() == 1) return joined(lines, "\n");
  }
  const auto position = std::find(sameKey.begin(), sameKey.end(), index) - sameKey.begin();
  return section.key + "\n" + std::to_string(position + 1);
}

// MARK: - Resolving

NoteSections::Target NoteSections::resolve(const SectionAddress& address) const {
  if (address.lines.size() == 1 && address.lines.front() == preambleLine && !address.index && !address.preamble) {
    if (lead_) return Target::lead();
    throw notFoundError();
  }
  std::vector<std::size_t> candidates = matching(address.lines);
  if (address.index) {
    const auto wanted = *address.index;
    if (wanted >= 1 && wanted <= static_cast<std::int64_t>(candidates.size())) {
      candidates = {candidates[static_cast<std::size_t>(wanted - 1)]};
    } else {
      candidates.clear();
    }
  }
  if (candidates.empty()) throw notFoundError();
  if (candidates.size() == 1) {
    const std::size_t only = candidates.front();
    if (!address.preamble) return Target::section(only);
    if (sections_[only].preamble) return Target::preambleOf(only);
    throw notFoundError();
  }

  JSONValue::Array listed;
  for (std::size_t candidate : candidates) {
    const bool asPreamble = address.preamble && sections_[candidate].preamble.has_value();
    const OutlineEntry row = asPreamble ? preambleRow(candidate) : sectionRow(candidate);
    listed.push_back(JSONValue(JSONValue::Object{{"address", JSONValue(row.address)},
                                                 {"offset", JSONValue(row.offset)},
                                                 {"length", JSONValue(row.length)},
                                                 {"snippet", JSONValue(snippet(candidate))}}));
  }
  throw AutomationError(
      ErrorCode::ambiguous,
      std::to_string(candidates.size()) + " sections match that address; repeat the call with one of the candidates.",
      JSONValue(JSONValue::Object{{"candidates", JSONValue(std::move(listed))}}));
}

// MARK: - Ranges and outline rows

ByteRange NoteSections::range(const Target& target) const {
  switch (target.kind) {
    case Target::Kind::section:
      return sections_[target.index].range;
    case Target::Kind::preamble: {
      const Section& section = sections_[target.index];
      return section.preamble.value_or(ByteRange{section.headingEnd, section.headingEnd});
    }
    case Target::Kind::lead:
      return lead_.value_or(ByteRange{0, 0});
  }
  return {};
}

OutlineEntry NoteSections::sectionRow(std::size_t index) const {
  const Section& section = sections_[index];
  return {section.address, section.range.start, section.range.length()};
}

OutlineEntry NoteSections::preambleRow(std::size_t index) const {
  const ByteRange preamble = range(Target::preambleOf(index));
  return {sections_[index].address + "\n" + std::string(preambleLine), preamble.start, preamble.length()};
}

OutlineEntry NoteSections::outlineEntry(const Target& target) const {
  switch (target.kind) {
    case Target::Kind::section:
      return sectionRow(target.index);
    case Target::Kind::preamble:
      return preambleRow(target.index);
    case Target::Kind::lead:
      return {std::string(preambleLine), 0, lead_ ? lead_->length() : 0};
  }
  return {};
}

std::vector<OutlineEntry> NoteSections::outline(const std::optional<Target>& target) const {
  std::vector<OutlineEntry> rows;
  auto appendSection = [&](std::size_t index) {
    rows.push_back(sectionRow(index));
    if (sections_[index].preamble) rows.push_back(preambleRow(index));
  };
  if (!target) {
    if (lead_) rows.push_back(outlineEntry(Target::lead()));
    for (std::size_t i = 0; i < sections_.size(); ++i) appendSection(i);
    return rows;
  }
  if (target->kind != Target::Kind::section) {
    rows.push_back(outlineEntry(*target));
    return rows;
  }
  const std::int64_t end = sections_[target->index].range.end;
  appendSection(target->index);
  for (std::size_t i = target->index + 1; i < sections_.size() && sections_[i].range.start < end; ++i) {
    appendSection(i);
  }
  return rows;
}

std::optional<OutlineEntry> NoteSections::entry(std::int64_t offset) const {
  auto after = std::upper_bound(sections_.begin(), sections_.end(), offset,
                                [](std::int64_t value, const Section& s) { return value < s.range.start; });
  if (after != sections_.begin()) {
    std::optional<std::size_t> index = static_cast<std::size_t>(std::prev(after) - sections_.begin());
    while (index && !sections_[*index].range.contains(offset)) index = sections_[*index].parent;
    if (index) {
      const Section& section = sections_[*index];
      if (section.preamble && section.preamble->contains(offset)) return preambleRow(*index);
      return sectionRow(*index);
    }
  }
  if (lead_ && lead_->contains(offset)) return outlineEntry(Target::lead());
  return std::nullopt;
}

std::string NoteSections::snippet(std::size_t index) const {
  const Section& section = sections_[index];
  std::string_view body(text_.data() + section.headingEnd,
                        static_cast<std::size_t>(section.range.end - section.headingEnd));
  std::size_t skip = 0;
  while (skip < body.size()) {
    // Decode one scalar to test it; ASCII is the common case.
    const auto byte = static_cast<unsigned char>(body[skip]);
    if (byte < 0x80) {
      if (!(byte == ' ' || (byte >= 0x09 && byte <= 0x0D))) break;
      ++skip;
      continue;
    }
    std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
    length = std::min(length, body.size() - skip);
    const std::u32string scalar = unicode::scalars(body.substr(skip, length));
    if (scalar.empty() || !(unicode::isWhitespace(scalar.front()) || unicode::isNewline(scalar.front()))) break;
    skip += length;
  }
  return unicode::prefixGraphemes(body.substr(skip), snippetCharacters);
}

}  // namespace ravo
