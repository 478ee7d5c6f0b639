#pragma once
// What the reading and editing engine needs to know of the note dialect, as
// the note parser answers it. Kept in one place so the engine's algorithms
// read only these few facts.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/Engine/NoteSections.h"

namespace ravo::engine_detail {

// Headings in ascending line order, lines counted at line feeds from 1.
[[nodiscard]] std::vector<SectionHeading> sectionHeadings(std::string_view text);
// Index of the first line after a front-matter block (the title line); 0
// when there is none.
[[nodiscard]] std::int64_t bodyStartLine(std::string_view text);
// Sorted 0-based indexes of the lines holding only tags and white space.
[[nodiscard]] std::vector<std::int64_t> tagOnlyLines(std::string_view text);
// The level of the heading on the text's first line, when it has one.
[[nodiscard]] std::optional<std::int64_t> firstLineHeadingLevel(std::string_view text);
// The file names of the text's attachment references, in text order.
[[nodiscard]] std::vector<std::string> attachmentNames(std::string_view text);

}  // namespace ravo::engine_detail

namespace ravo::engine_detail {

struct AttachmentLinkAt {
  std::string filename;
  std::int64_t offset = 0;  // UTF-8 byte offset of the link's first byte
};
// The attachment links of a text in order of appearance.
[[nodiscard]] std::vector<AttachmentLinkAt> attachmentLinks(std::string_view text);

}  // namespace ravo::engine_detail

namespace ravo::engine_detail {

struct TagSpanAt {
  std::string name;  // without "#"
  std::int64_t start = 0;
  std::int64_t end = 0;
};
// Every tag occurrence of a text with its UTF-8 byte range.
[[nodiscard]] std::vector<TagSpanAt> tagSpans(std::string_view text);

}  // namespace ravo::engine_detail
