// Parses a whole note with every collection on and runs the byte-offset
// queries, checking that offsets stay inside the text on scalar boundaries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/NoteType.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void requireBoundary(const std::string& text, int offset) {
  require(offset >= 0 && static_cast<std::size_t>(offset) <= text.size());
  require(ravo::unicode::isScalarBoundary(text, static_cast<std::size_t>(offset)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  ravo::NoteParser::Builder builder = ravo::NoteParser::Builder::parse(text, true, true);
  ravo::NoteMetadata metadata = builder.metadata();
  require(metadata.isEmpty == (metadata.title.empty() && metadata.subtitle.empty() && metadata.attachments.empty()));
  require(ravo::unicode::graphemeCount(metadata.subtitle) <= 300);
  require(ravo::unicode::graphemeCount(metadata.title) <= 500);

  // Byte offsets are only meaningful for valid UTF-8, which is all the store holds.
  if (!ravo::unicode::isValidUtf8(text)) return 0;
  for (const auto& span : ravo::NoteParser::tagSpans(text)) {
    requireBoundary(text, span.bytes.lowerBound);
    requireBoundary(text, span.bytes.upperBound);
    require(text[span.bytes.lowerBound] == '#');
  }
  for (const auto& link : ravo::NoteParser::attachmentLinks(text)) {
    requireBoundary(text, link.offset);
    require(text[link.offset] == '!' || text[link.offset] == '[');
  }
  for (const auto& target : ravo::NoteParser::attachmentLinkTargets(text)) {
    requireBoundary(text, target.bytes.lowerBound);
    requireBoundary(text, target.bytes.upperBound);
  }
  (void)ravo::NoteParser::tagOnlyLines(text);
  (void)ravo::NoteParser::sectionHeadings(text);
  if (size < 4096) {
    std::string typed = ravo::NoteTypeText::setting(ravo::NoteType::log, text);
    (void)ravo::NoteTypeText::setting(std::nullopt, typed);
  }
  return 0;
}
