#pragma once
// The heading tree of one note text, with stable textual section addresses.
//
// NoteSections cuts a note's Markdown text into sections: each heading line
// opens a section that runs to the next heading of the same or a lower level
// number (or the end of the text). A section is its heading line, its
// preamble (the text before its first subsection, when there is any) and its
// subsections. The lead is the text before the first heading.
//
// Every section has an address that names it uniquely: its key (the heading
// line with white space collapsed), preceded by the keys of as few ancestors
// as needed, or followed by an ordinal. Addresses are lines joined with a line
// feed; a last line "preamble" names the section's preamble, and the single
// line "preamble" names the lead.
//
// All offsets are UTF-8 byte offsets into the text. Values are immutable and
// may be used from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "RavoNotesAutomation/Engine/ByteRange.h"

namespace ravo {

// A parsed section address.
struct SectionAddress {
  // Keys (already normalised with NoteSections::key), never empty.
  std::vector<std::string> lines;
  // 1-based ordinal among several matching sections.
  std::optional<std::int64_t> index;
  // The address names the preamble of the matched section.
  bool preamble = false;

  // Throws AutomationError usage "Address must not be empty" when nothing but
  // white space is given.
  [[nodiscard]] static SectionAddress parse(std::string_view text);

  friend bool operator==(const SectionAddress&, const SectionAddress&) = default;
};

// One row of an outline, or the description of a resolved target.
struct OutlineEntry {
  std::string address;
  std::int64_t offset = 0;
  std::int64_t length = 0;

  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

// A heading as the note parser reports it: level 1 to 6 and 1-based line
// number, lines counted at line feeds.
struct SectionHeading {
  std::int64_t level = 1;
  std::int64_t line = 1;
};

class NoteSections {
 public:
  struct Section {
    std::int64_t level = 1;
    // The heading line without its terminator (and without a leading U+FEFF
    // on the first line).
    std::string headingLine;
    ByteRange range;
    // Just past the heading line's terminator, or the text length.
    std::int64_t headingEnd = 0;
    std::optional<std::size_t> parent;
    std::vector<std::size_t> children;
    std::optional<ByteRange> preamble;
    std::string address;
    std::string key;

    friend bool operator==(const Section&, const Section&) = default;
  };

  // What an address resolves to.
  struct Target {
    enum class Kind { section, preamble, lead };
    Kind kind = Kind::lead;
    std::size_t index = 0;  // the section, for section and preamble

    static Target section(std::size_t index) { return {Kind::section, index}; }
    static Target preambleOf(std::size_t index) { return {Kind::preamble, index}; }
    static Target lead() { return {Kind::lead, 0}; }
    friend bool operator==(const Target&, const Target&) = default;
  };

  // Builds the tree with the headings the note parser finds. Never throws
  // (except std::bad_alloc).
  explicit NoteSections(std::string text);
  // Builds the tree from given headings (ascending lines); headings on lines
  // the text does not have are ignored.
  NoteSections(std::string text, const std::vector<SectionHeading>& headings);

  [[nodiscard]] const std::string& text() const { return text_; }
  [[nodiscard]] const std::vector<Section>& sections() const { return sections_; }
  [[nodiscard]] const std::optional<ByteRange>& lead() const { return lead_; }

  // The target an address names. Throws AutomationError not_found when
  // nothing matches, ambiguous (with the candidates in its details) when
  // several sections do.
  [[nodiscard]] Target resolve(const SectionAddress& address) const;

  // The byte range of a target: a section's range; a preamble, or the empty
  // range at the heading end when there is none; the lead, or 0..0.
  [[nodiscard]] ByteRange range(const Target& target) const;
  [[nodiscard]] OutlineEntry outlineEntry(const Target& target) const;
  // Rows of the target (a section with its descendants and preambles), or of
  // the whole note when none is given.
  [[nodiscard]] std::vector<OutlineEntry> outline(const std::optional<Target>& target = std::nullopt) const;
  // The row of the innermost part of the note holding `offset`, or none.
  [[nodiscard]] std::optional<OutlineEntry> entry(std::int64_t offset) const;

  // Leading and trailing white space dropped, inner runs collapsed to one
  // space; case and everything else kept.
  [[nodiscard]] static std::string key(std::string_view text);

  // Indices of the sections that `lines` names, in document order.
  [[nodiscard]] std::vector<std::size_t> matching(const std::vector<std::string>& lines) const;
  // Parent first, root last.
  [[nodiscard]] std::vector<std::size_t> ancestors(std::size_t index) const;
  // Up to 60 characters of the section's text after its heading.
  [[nodiscard]] std::string snippet(std::size_t index) const;

 private:
  void build(const std::vector<SectionHeading>& headings);
  [[nodiscard]] std::string addressOf(std::size_t index) const;
  [[nodiscard]] OutlineEntry sectionRow(std::size_t index) const;
  [[nodiscard]] OutlineEntry preambleRow(std::size_t index) const;

  std::string text_;
  std::vector<Section> sections_;
  std::optional<ByteRange> lead_;
  std::unordered_map<std::string, std::vector<std::size_t>> byKey_;
};

}  // namespace ravo
