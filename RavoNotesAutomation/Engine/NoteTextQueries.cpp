#include "RavoNotesAutomation/Engine/NoteTextQueries.h"

#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo::engine_detail {

std::vector<SectionHeading> sectionHeadings(std::string_view text) {
  std::vector<SectionHeading> headings;
  for (const auto& heading : NoteParser::sectionHeadings(text)) headings.push_back({heading.level, heading.line});
  return headings;
}

std::int64_t bodyStartLine(std::string_view text) {
  return NoteParser::bodyStartLine(text);
}

std::vector<std::int64_t> tagOnlyLines(std::string_view text) {
  const auto lines = NoteParser::tagOnlyLines(text);
  return {lines.begin(), lines.end()};
}

std::optional<std::int64_t> firstLineHeadingLevel(std::string_view text) {
  for (const auto& heading : NoteParser::metadata(text).headings) {
    if (heading.line == 1) return heading.level;
  }
  return std::nullopt;
}

std::vector<std::string> attachmentNames(std::string_view text) {
  std::vector<std::string> names;
  for (const auto& attachment : NoteParser::metadata(text).attachments) names.push_back(attachment.filename);
  return names;
}

std::vector<AttachmentLinkAt> attachmentLinks(std::string_view text) {
  std::vector<AttachmentLinkAt> links;
  for (const auto& link : NoteParser::attachmentLinks(text)) links.push_back({link.filename, link.offset});
  return links;
}

std::vector<TagSpanAt> tagSpans(std::string_view text) {
  std::vector<TagSpanAt> spans;
  for (const auto& span : NoteParser::tagSpans(text)) {
    spans.push_back({span.name, span.bytes.lowerBound, span.bytes.upperBound});
  }
  return spans;
}

}  // namespace ravo::engine_detail
