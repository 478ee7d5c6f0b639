#include "RavoNotesAutomation/XCallback/XCallbackTextPlacement.h"

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/EditEngine.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo::XCallbackTextPlacement {
namespace {

bool isHorizontalSpace(char32_t c) {
  return unicode::isWhitespace(c) && !unicode::isNewline(c);
}

std::u32string trimmedHorizontally(std::u32string text) {
  std::size_t start = 0, end = text.size();
  while (start < end && isHorizontalSpace(text[start])) ++start;
  while (end > start && isHorizontalSpace(text[end - 1])) --end;
  return text.substr(start, end - start);
}

std::string comparisonForm(std::string_view text) {
  return unicode::lowercased(NoteSections::key(text));
}

// Start of the line after the title line (the end of the text when the title
// line is the last one).
std::int64_t belowTitle(std::string_view text, const LineTable& lines) {
  const auto titleLine = static_cast<std::size_t>(NoteParser::bodyStartLine(text));
  return titleLine + 1 < lines.count() ? lines.starts[titleLine + 1] : lines.byteCount();
}

}  // namespace

std::string headingKey(std::string_view headingLine) {
  std::u32string text = trimmedHorizontally(unicode::scalars(headingLine));
  std::size_t markers = 0;
  while (markers < text.size() && text[markers] == U'#') ++markers;
  text = trimmedHorizontally(text.substr(markers));
  if (!text.empty() && text.back() == U'#') {
    std::size_t run = text.size();
    while (run > 0 && text[run - 1] == U'#') --run;
    if (run > 0 && text[run - 1] == U' ') text.resize(run);
  }
  return comparisonForm(unicode::fromScalars(text));
}

std::size_t headerSection(std::string_view header, const NoteSections& sections) {
  const std::string wanted = comparisonForm(header);
  const auto& all = sections.sections();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (headingKey(all[i].headingLine) == wanted) return i;
  }
  throw AutomationError(ErrorCode::usage, "Header not found: " + std::string(header));
}

std::optional<std::string> joinOntoLastLine(std::string_view addition, const std::optional<std::size_t>& section,
                                            const NoteSections& sections, TagPosition tagPosition) {
  const std::string& text = sections.text();
  const LineTable lines = EditEngine::lineStarts(text);
  std::int64_t end = 0;
  std::int64_t floor = 0;
  if (section) {
    const ByteRange range = sections.range(NoteSections::Target::section(*section));
    end = EditEngine::lastContentLineEnd(lines, range.start, range.end).value_or(range.start);
    floor = sections.sections()[*section].headingEnd;
  } else {
    end = EditEngine::insertionOffset(true, text, lines, tagPosition);
    floor = belowTitle(text, lines);
  }
  if (end <= floor) return std::nullopt;
  if (end > 0 && text[static_cast<std::size_t>(end - 1)] == '\n') {
    --end;
    if (end > 0 && text[static_cast<std::size_t>(end - 1)] == '\r') --end;
  }
  std::string joined = text;
  joined.insert(static_cast<std::size_t>(end), addition);
  return joined;
}

std::string replaceBelowTitle(std::string_view body, std::string_view text) {
  const LineTable lines = EditEngine::lineStarts(text);
  const auto titleLine = static_cast<std::size_t>(NoteParser::bodyStartLine(text));
  if (text.empty() || titleLine >= lines.count()) return std::string(body);
  std::string kept(text.substr(0, static_cast<std::size_t>(belowTitle(text, lines))));
  if (!kept.ends_with('\n')) kept += EditEngine::lineEnding(lines);
  return kept + std::string(body);
}

}  // namespace ravo::XCallbackTextPlacement
