#pragma once
// The section-aware reading commands (cat, show, outline, search-in) and the
// operations they share with the MCP server's reading tools: cutting byte
// windows out of a note text, and finding a string in a note and in the text
// recognised in its attachments.
//
// All offsets and lengths are UTF-8 byte counts from 0. Everything here is
// pure and thread-safe unless it takes a database.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/Engine/NoteSections.h"

namespace ravo::SectionCommands {

// One occurrence found by a search within a note.
struct Hit {
  enum class Source { body, attachment };

  // Where the match starts in the note text; for an attachment hit, where the
  // attachment's link starts.
  std::int64_t offset = 0;
  // The match's length in the text it was found in.
  std::int64_t length = 0;
  std::string snippet;
  std::optional<OutlineEntry> section;
  Source source = Source::body;

  friend bool operator==(const Hit&, const Hit&) = default;
};

[[nodiscard]] std::string_view rawValue(Hit::Source source);

// An attachment link of a note text: the linked file's name and the byte
// offset where the link starts.
struct AttachmentLink {
  std::string filename;
  std::int64_t offset = 0;
};

// None for no value; throws AutomationError usage "<name> must be
// non-negative" for a value below 0.
[[nodiscard]] std::optional<std::int64_t> nonNegative(const std::optional<std::string>& value, const std::string& name);

// The text from `offset` for at most `limit` bytes, both moved to Unicode
// scalar boundaries inward (the start forward, the end back).
[[nodiscard]] std::string byteSlice(std::string_view text, std::int64_t offset, std::optional<std::int64_t> limit);

// The bytes lower..upper; both must lie on scalar boundaries within the text.
[[nodiscard]] std::string_view utf8Range(std::string_view text, std::int64_t lower, std::int64_t upper);

// The match start..end widened by up to `radius` characters (grapheme
// clusters) on each side.
[[nodiscard]] std::string snippet(std::string_view text, std::int64_t start, std::int64_t end, std::int64_t radius);
// The same with the text's grapheme boundaries (unicode::graphemeBoundaries)
// worked out once by the caller, so that many snippets of one text cost no
// more than one pass over it.
[[nodiscard]] std::string snippet(std::string_view text, const std::vector<std::size_t>& bounds, std::int64_t start,
                                  std::int64_t end, std::int64_t radius);

// Every case-insensitive occurrence of `needle` in the note's text (within the
// addressed part when `address` is given) and in the recognised texts of the
// attachments linked there (keyed by file-name key: NFC, lower-cased), sorted
// by offset with body hits first on ties; only the first `limit` when a limit
// is given. Snippets and sections are built for the returned hits only. Throws
// the AutomationError of NoteSections::resolve when the address does not
// resolve.
[[nodiscard]] std::vector<Hit> findHits(std::string_view needle, const NoteSections& sections,
                                        const std::map<std::string, std::string>& ocrTexts,
                                        const std::vector<AttachmentLink>& links,
                                        const std::optional<SectionAddress>& address, std::int64_t context,
                                        std::optional<std::int64_t> limit = std::nullopt);
// How many hits findHits gives without a limit, built without snippets.
[[nodiscard]] std::int64_t countHits(std::string_view needle, const NoteSections& sections,
                                     const std::map<std::string, std::string>& ocrTexts,
                                     const std::vector<AttachmentLink>& links,
                                     const std::optional<SectionAddress>& address);

}  // namespace ravo::SectionCommands
