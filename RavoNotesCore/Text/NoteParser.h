#pragma once
// The note parser: one pass over a note's text, line by line, tracking block
// structure (front matter, code fences, "$$" math blocks, HTML comments over
// several lines, pipe tables) and each line's shape (headings, block quotes,
// list items, todos), giving title, subtitle, tags, wiki links, headings,
// todos, attachments and code flags, and on request search and prose text.
//
// Units: a text splits into lines of Unicode scalars; positions inside a line
// are 0-based scalar indexes with half-open ranges. Line indexes count from 0
// at the first line (front matter included); headings, todo lines, empty
// headings and table rows carry 1-based line numbers instead. Whole-text
// positions (tag spans, attachment links) are UTF-8 byte offsets. Titles and
// subtitles are limited in grapheme clusters.
//
// Parsing never fails and keeps no state; every function is pure and safe on
// any thread. Nothing recurses on the input, and the pass is linear in the
// text (each line is inline-scanned once, a candidate table row twice).
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RavoNotesCore/Text/InlineScanner.h"
#include "RavoNotesCore/Text/NoteMetadata.h"
#include "RavoNotesCore/Text/ScalarRange.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/WikiLinkParser.h"

namespace ravo::NoteParser {

enum class TodoMark { open, done, none };

// ---- Lines and line markers --------------------------------------------

// Lines end at LF only; one CR before the LF (or at the very end) is dropped;
// a leading U+FEFF is dropped. There is one more line than there are LFs.
[[nodiscard]] std::vector<std::u32string> lines(std::string_view text);
// True when the line without leading and trailing whitespace equals `literal`.
[[nodiscard]] bool lineEquals(std::u32string_view line, std::u32string_view literal);
// Lines of the front matter ("---" ... "---" from line 0), or nothing.
[[nodiscard]] std::optional<int> frontMatterLineCount(const std::vector<std::u32string>& lines);
[[nodiscard]] std::optional<int> frontMatterLineCount(const std::vector<std::u32string_view>& lines);
// Index after the last non-whitespace scalar; 0 for a blank line.
[[nodiscard]] int trimmedEnd(std::u32string_view line);
[[nodiscard]] bool containsNonWhitespace(std::string_view text);
[[nodiscard]] bool containsNonWhitespace(std::u32string_view text);
// (depth, index after the last '>' and the one blank behind it); (0, 0) without markers.
[[nodiscard]] std::pair<int, int> quotePrefix(std::u32string_view line);
// Index after exactly `depth` quote markers, or nothing.
[[nodiscard]] std::optional<int> stripQuotePrefix(int depth, std::u32string_view line);
// '*', '+' or '-' then a blank or the end: the first non-blank after it.
[[nodiscard]] std::optional<int> bulletMarkerEnd(std::u32string_view line, int start, int end);
// 1 to 9 ASCII digits, '.' or ')', a blank unless the end follows: the first non-blank after.
[[nodiscard]] std::optional<int> orderedMarkerEnd(std::u32string_view line, int start, int end);
// "[ ]", "[x]" or "[X]" then a blank or the end: (mark, first non-blank after); else (none, start).
[[nodiscard]] std::pair<TodoMark, int> todoCheckbox(std::u32string_view line, int start, int end);
// "[!" letters "]": the first non-blank after; else start.
[[nodiscard]] int calloutMarkerEnd(std::u32string_view line, int start, int end);
// Three or more of one of '*', '-', '_' with only blanks between.
[[nodiscard]] bool isThematicBreak(std::u32string_view line, int start, int end);
struct AtxHeading {
  int level;
  int contentStart;
  int contentEnd;
  friend bool operator==(const AtxHeading&, const AtxHeading&) = default;
};
[[nodiscard]] std::optional<AtxHeading> atxHeading(std::u32string_view line, int start, int end);
// After blanks, a run of at least `minimumLength` fence characters and only whitespace after it.
[[nodiscard]] bool isClosingFenceRun(std::u32string_view line, int start, char32_t fenceChar, int minimumLength);
// Tabs count 4, every other scalar 1.
[[nodiscard]] int columnWidth(std::u32string_view line, int start, int end);

// ---- Line shapes and fences ---------------------------------------------

struct LineShape {
  int contentStart = 0;
  int contentEnd = 0;
  int headingLevel = 0;  // 1 to 6 for a heading line, else 0
  TodoMark todo = TodoMark::none;
  bool pipesAsSpaces = false;
  friend bool operator==(const LineShape&, const LineShape&) = default;
};

struct FenceOpening {
  char32_t fenceChar = U'`';
  int length = 3;
  int quoteDepth = 0;
  int indent = 0;  // width from the quote prefix to the list item's content
  bool inList = false;
  TodoMark todo = TodoMark::none;
  friend bool operator==(const FenceOpening&, const FenceOpening&) = default;
};

struct FenceLine {
  enum class Kind { content, closed, ended };
  Kind kind = Kind::content;
  int contentStart = 0;       // content
  bool leftListItem = false;  // ended
  friend bool operator==(const FenceLine&, const FenceLine&) = default;
};

[[nodiscard]] LineShape lineShape(std::u32string_view line);
[[nodiscard]] LineShape commentLineShape(std::u32string_view line);
[[nodiscard]] LineShape tableRowShape(std::u32string_view line);
[[nodiscard]] bool isTableDelimiterRow(std::u32string_view line, int start, int end);
[[nodiscard]] std::optional<FenceOpening> codeFenceOpening(std::u32string_view line);
[[nodiscard]] FenceLine closesFence(std::u32string_view line, const FenceOpening& opening);

// ---- Occurrences ---------------------------------------------------------

struct TagOccurrence {
  int line = 0;       // line index
  ScalarRange range;  // from the '#' to the end of the tag
  std::string name;
  friend bool operator==(const TagOccurrence&, const TagOccurrence&) = default;
};

struct WikiLinkOccurrence {
  int line = 0;
  WikiLinkParser::Link link;
  friend bool operator==(const WikiLinkOccurrence&, const WikiLinkOccurrence&) = default;
};

struct ProseLine {
  int index = 0;
  std::u32string scalars;     // the whole line
  std::vector<bool> blocked;  // where a mention must not be sought
  std::string visibleText;    // prose text, whitespace collapsed
  friend bool operator==(const ProseLine&, const ProseLine&) = default;
};

struct AttachmentOccurrence {
  int line = 0;
  ScalarRange range;  // the destination inside the parentheses
  std::string filename;
  friend bool operator==(const AttachmentOccurrence&, const AttachmentOccurrence&) = default;
};

struct AttachmentLink {
  std::string filename;
  int offset = 0;  // UTF-8 byte offset of the '!' of an image or the '[' of a file link
  friend bool operator==(const AttachmentLink&, const AttachmentLink&) = default;
};

struct ByteRange {
  int lowerBound = 0;
  int upperBound = 0;
  friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

struct TagSpan {
  std::string name;
  ByteRange bytes;
  friend bool operator==(const TagSpan&, const TagSpan&) = default;
};

struct AttachmentTarget {
  std::string filename;
  ByteRange bytes;
  friend bool operator==(const AttachmentTarget&, const AttachmentTarget&) = default;
};

struct TodoLine {
  int line = 0;  // line number
  bool isDone = false;
  friend bool operator==(const TodoLine&, const TodoLine&) = default;
};

struct RecordedAttachment {
  int line = 0;   // line index
  int start = 0;  // scalar index of the link's opener
  std::string filename;
  ScalarRange destination;
  friend bool operator==(const RecordedAttachment&, const RecordedAttachment&) = default;
};

// ---- The pass ------------------------------------------------------------

using LineFilter = std::function<bool(std::u32string_view)>;

struct Builder {
  bool collectSearch = false;
  bool collectProse = false;
  std::vector<std::string> searchLines;
  std::vector<ProseLine> proseLines;
  std::string title;
  std::string subtitle;
  std::vector<std::string> tags;
  std::set<std::string> tagKeys;
  std::vector<TagOccurrence> tagOccurrences;
  std::vector<WikiLinkOccurrence> wikiLinkOccurrences;
  std::vector<int> emptyHeadingLevels;
  std::vector<int> emptyHeadingLines;
  int openTodos = 0;
  int doneTodos = 0;
  std::vector<TodoLine> todoLines;
  std::vector<WikiLinkRef> wikiLinks;
  std::vector<HeadingRef> headings;
  std::vector<AttachmentRef> attachments;
  std::set<std::string> attachmentNames;
  std::vector<RecordedAttachment> attachmentOccurrences;
  bool hasCode = false;
  bool hasInlineCode = false;
  bool previewFull = false;
  std::vector<int> tableRowLines;
  // Characters (grapheme clusters) of `subtitle`, counted no further than
  // one past the limit, so the subtitle is not counted again on every line.
  std::size_t subtitleCharacterCount = 0;

  // One pass over text. `lineFilter`, when given, is true for lines worth
  // scanning; rejected lines are still scanned when they hold "<!--".
  [[nodiscard]] static Builder parse(std::string_view text, bool collectSearch = false, bool collectProse = false,
                                     const LineFilter& lineFilter = nullptr);
  [[nodiscard]] NoteMetadata metadata() const&;
  // The same, moving the lists out of a builder that is done with.
  [[nodiscard]] NoteMetadata metadata() &&;
};

[[nodiscard]] NoteMetadata metadata(std::string_view text);

// Trims whitespace, then keeps the first 500 grapheme clusters.
[[nodiscard]] std::string finishTitle(std::u32string_view visible);
// The scan's mask plus tag ranges plus whole outermost links.
[[nodiscard]] std::vector<bool> blockedMask(const InlineScan& scan, const std::vector<TagScanner::Match>& matches,
                                            std::size_t lineLength);

// The tag key: NFC, case-folded without a locale, NFC again.
[[nodiscard]] std::string tagKey(std::string_view name);

// ---- Queries -------------------------------------------------------------

[[nodiscard]] int bodyStartLine(std::string_view text);
[[nodiscard]] std::string searchBody(std::string_view text);
[[nodiscard]] std::vector<HeadingRef> headings(std::string_view text);
[[nodiscard]] std::vector<HeadingRef> sectionHeadings(std::string_view text);
struct TagsAndAttachments {
  std::vector<std::string> tags;
  std::vector<AttachmentRef> attachments;
};
[[nodiscard]] TagsAndAttachments tagsAndAttachments(std::string_view text);
[[nodiscard]] std::vector<int> tableRowLines(std::string_view text);
[[nodiscard]] std::vector<TagSpan> tagSpans(std::string_view text);
[[nodiscard]] std::vector<int> tagOnlyLines(std::string_view text);
[[nodiscard]] std::vector<AttachmentOccurrence> attachmentOccurrences(std::string_view text);
[[nodiscard]] std::vector<AttachmentTarget> attachmentLinkTargets(std::string_view text);
[[nodiscard]] std::vector<AttachmentLink> attachmentLinks(std::string_view text);
[[nodiscard]] std::vector<int> lineStartOffsets(std::string_view text);
[[nodiscard]] std::map<int, std::vector<TagOccurrence>> tagOccurrencesByLine(
    const std::vector<TagOccurrence>& occurrences);
[[nodiscard]] std::optional<int> isTagOnlyLine(int line, const std::vector<TagOccurrence>& occurrences,
                                               const std::vector<std::u32string>& lines);

}  // namespace ravo::NoteParser
