// Queries over one parse of a whole text, some converted to UTF-8 byte offsets.
#include <algorithm>

#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TextHelpers.h"

namespace ravo::NoteParser {
namespace {

int utf8Length(char32_t c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Converts scalar positions of lines into byte offsets of the whole text.
// Positions asked for within one line usually grow, so the walk resumes
// where the last one stopped instead of starting from the line's start.
class ByteMapper {
 public:
  explicit ByteMapper(std::string_view text) : lines_(lines(text)), starts_(lineStartOffsets(text)) {}

  int offset(int line, int position) {
    if (line < 0 || line >= static_cast<int>(lines_.size())) return 0;
    if (line != line_ || position < position_) {
      line_ = line;
      position_ = 0;
      bytes_ = 0;
    }
    const std::u32string& scalars = lines_[line];
    int end = std::min(position, static_cast<int>(scalars.size()));
    for (; position_ < end; ++position_) bytes_ += utf8Length(scalars[position_]);
    return starts_[line] + bytes_;
  }

  ByteRange range(int line, ScalarRange range) {
    int lo = offset(line, range.lowerBound);
    int hi = offset(line, range.upperBound);
    return ByteRange{lo, hi};
  }

 private:
  std::vector<std::u32string> lines_;
  std::vector<int> starts_;
  int line_ = -1;
  int position_ = 0;
  int bytes_ = 0;
};

bool containsScalar(std::u32string_view line, char32_t c) {
  return line.find(c) != std::u32string_view::npos;
}

}  // namespace

int bodyStartLine(std::string_view text) {
  return frontMatterLineCount(lines(text)).value_or(0);
}

std::string searchBody(std::string_view text) {
  Builder builder = Builder::parse(text, true, false);
  std::string out;
  for (std::size_t i = 0; i < builder.searchLines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += builder.searchLines[i];
  }
  return out;
}

std::vector<HeadingRef> headings(std::string_view text) {
  return Builder::parse(text, false, false, [](std::u32string_view line) { return containsScalar(line, U'#'); })
      .headings;
}

std::vector<HeadingRef> sectionHeadings(std::string_view text) {
  Builder builder = Builder::parse(text);
  std::vector<HeadingRef> result = builder.headings;
  std::size_t empties = std::min(builder.emptyHeadingLevels.size(), builder.emptyHeadingLines.size());
  for (std::size_t k = 0; k < empties; ++k) {
    result.push_back(HeadingRef{builder.emptyHeadingLevels[k], "", builder.emptyHeadingLines[k]});
  }
  std::stable_sort(result.begin(), result.end(),
                   [](const HeadingRef& a, const HeadingRef& b) { return a.line < b.line; });
  return result;
}

TagsAndAttachments tagsAndAttachments(std::string_view text) {
  Builder builder = Builder::parse(text, false, false, [](std::u32string_view line) {
    return containsScalar(line, U'#') || containsScalar(line, U'[');
  });
  return TagsAndAttachments{std::move(builder.tags), std::move(builder.attachments)};
}

std::vector<int> tableRowLines(std::string_view text) {
  return Builder::parse(text).tableRowLines;
}

std::vector<TagSpan> tagSpans(std::string_view text) {
  Builder builder = Builder::parse(text);
  ByteMapper mapper(text);
  std::vector<TagSpan> spans;
  spans.reserve(builder.tagOccurrences.size());
  for (const TagOccurrence& occurrence : builder.tagOccurrences) {
    spans.push_back(TagSpan{occurrence.name, mapper.range(occurrence.line, occurrence.range)});
  }
  return spans;
}

std::map<int, std::vector<TagOccurrence>> tagOccurrencesByLine(const std::vector<TagOccurrence>& occurrences) {
  std::map<int, std::vector<TagOccurrence>> byLine;
  for (const TagOccurrence& occurrence : occurrences) byLine[occurrence.line].push_back(occurrence);
  return byLine;
}

std::optional<int> isTagOnlyLine(int line, const std::vector<TagOccurrence>& occurrences,
                                 const std::vector<std::u32string>& allLines) {
  if (line < 0 || line >= static_cast<int>(allLines.size())) return std::nullopt;
  const std::u32string& scalars = allLines[line];
  const int n = static_cast<int>(scalars.size());
  std::vector<bool> marked(static_cast<std::size_t>(n), false);
  for (const TagOccurrence& occurrence : occurrences) {
    for (int i = std::max(occurrence.range.lowerBound, 0); i < std::min(occurrence.range.upperBound, n); ++i) {
      marked[i] = true;
    }
  }
  for (int i = 0; i < n; ++i) {
    if (!marked[i] && !isWhitespaceScalar(scalars[i])) return std::nullopt;
  }
  return line;
}

std::vector<int> tagOnlyLines(std::string_view text) {
  Builder builder = Builder::parse(text);
  if (builder.tagOccurrences.empty()) return {};
  std::vector<std::u32string> allLines = lines(text);
  std::vector<int> result;
  for (const auto& [line, group] : tagOccurrencesByLine(builder.tagOccurrences)) {
    if (std::optional<int> qualifying = isTagOnlyLine(line, group, allLines)) result.push_back(*qualifying);
  }
  std::sort(result.begin(), result.end());
  return result;
}

std::vector<AttachmentOccurrence> attachmentOccurrences(std::string_view text) {
  std::vector<AttachmentOccurrence> result;
  for (const RecordedAttachment& a : Builder::parse(text).attachmentOccurrences) {
    result.push_back(AttachmentOccurrence{a.line, a.destination, a.filename});
  }
  return result;
}

std::vector<AttachmentTarget> attachmentLinkTargets(std::string_view text) {
  Builder builder = Builder::parse(text);
  ByteMapper mapper(text);
  std::vector<AttachmentTarget> result;
  for (const RecordedAttachment& a : builder.attachmentOccurrences) {
    result.push_back(AttachmentTarget{a.filename, mapper.range(a.line, a.destination)});
  }
  return result;
}

std::vector<AttachmentLink> attachmentLinks(std::string_view text) {
  Builder builder = Builder::parse(text);
  ByteMapper mapper(text);
  std::vector<AttachmentLink> result;
  for (const RecordedAttachment& a : builder.attachmentOccurrences) {
    result.push_back(AttachmentLink{a.filename, mapper.offset(a.line, a.start)});
  }
  return result;
}

std::vector<int> lineStartOffsets(std::string_view text) {
  std::vector<int> starts;
  starts.push_back(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\n') starts.push_back(static_cast<int>(k) + 1);
  }
  return starts;
}

}  // namespace ravo::NoteParser
