#pragma once
// The inline level of the note dialect: one line's code spans, math, HTML
// comments (also ones continuing from or onto other lines), autolinks, bare
// URLs, escapes, Markdown links and images, wiki links and attachment links
// with their metadata comments.
//
// A scan gives the spans, a per-scalar mask of the positions they hide from
// other syntax (tags, table pipes, emphasis), and the line's wiki links and
// attachments. Positions are 0-based scalar indexes into the line (without
// its line break); ranges are half-open. A construct that does not complete
// is plain text; nothing here fails. Scanning is linear in the line length.
// Pure functions, safe on any thread.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "RavoNotesCore/Text/NoteMetadata.h"
#include "RavoNotesCore/Text/ScalarRange.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/WikiLinkParser.h"

namespace ravo {

struct InlineSpan {
  enum class Kind { code, math, comment, autolink, wikiLink, linkOpen, escape, url, linkClose };

  ScalarRange range;
  Kind kind = Kind::code;
  // Payloads; each is meaningful for the kinds named and left at its default otherwise.
  ScalarRange content;                // code, math, autolink
  bool isAttachmentMetadata = false;  // comment
  std::string display;                // wikiLink
  std::optional<int> dropUntil;       // linkOpen: mask up to here (images and file attachments)
  bool isFile = false;                // linkOpen

  friend bool operator==(const InlineSpan&, const InlineSpan&) = default;
};

struct InlineScan {
  enum class VisibleTextMode { prose = 0, display = 1, search = 2 };

  std::vector<InlineSpan> spans;  // by range start; equal starts in the order found
  std::vector<bool> mask;         // one per scalar; true where a span hides the position
  std::vector<WikiLinkRef> wikiLinks;
  std::vector<WikiLinkParser::Link> wikiLinkSpans;  // parallel to wikiLinks
  std::vector<AttachmentRef> attachments;           // in the order their links close
  std::vector<int> attachmentStarts;                // the '!' of an image, the '[' of a file link
  std::vector<ScalarRange> attachmentDestinations;  // the destination inside the parentheses
  bool hasInlineCode = false;
  bool endsInComment = false;

  // The text a reader sees of line[from..<to]: inline syntax removed, code
  // and math content kept, wiki links as their display text, escapes as the
  // escaped scalar, emphasis delimiters (and a highlight's colour marker)
  // dropped. `mode` decides tags, comments and file attachment links.
  [[nodiscard]] std::u32string visibleScalars(std::u32string_view line, int from, int to,
                                              const std::vector<TagScanner::Match>& tagMatches, bool pipesAsSpaces,
                                              VisibleTextMode mode) const;
  [[nodiscard]] std::string visibleText(std::u32string_view line, int from, int to,
                                        const std::vector<TagScanner::Match>& tagMatches, bool pipesAsSpaces,
                                        VisibleTextMode mode) const;

  // Drop flags for the emphasis, strikethrough and highlight delimiters of
  // line[from..<to] (one per position), given blocked positions (same size).
  [[nodiscard]] static std::vector<bool> emphasisDelimiters(std::u32string_view line, int from, int to,
                                                            const std::vector<bool>& blocked);
  // The five large coloured circles that may open a highlight.
  [[nodiscard]] static bool isHighlightColorMarker(char32_t scalar);
};

// Maximal backtick runs of one line, by length, with a forward-only cursor
// per length so that each list is walked once per line.
class BacktickRuns {
 public:
  explicit BacktickRuns(std::u32string_view scalars);
  // The first start at or after `from` of a maximal run of exactly `length`
  // backticks, or nothing. Calls for one length must not go backwards.
  [[nodiscard]] std::optional<int> nextRun(int length, int from);

 private:
  std::unordered_map<int, std::vector<int>> startsByLength_;
  std::unordered_map<int, std::size_t> cursor_;
};

namespace InlineScanner {

// Scans one line. `startsInComment`: an HTML comment from an earlier line is
// still open. `commentMayContinue`: an unclosed "<!--" here may run on to
// later lines. A line scanned on its own passes false for both.
[[nodiscard]] InlineScan scan(std::u32string_view line, bool startsInComment = false, bool commentMayContinue = false);
// The same into `out`, replacing what it held; its lists keep their capacity,
// so a caller scanning many lines with one InlineScan allocates little.
void scanInto(InlineScan& out, std::u32string_view line, bool startsInComment = false, bool commentMayContinue = false);

// The end of a bare URL whose body runs from `bodyStart` to `end`, with
// trailing punctuation and unbalanced closing parentheses trimmed.
[[nodiscard]] int trimmedURLEnd(std::u32string_view line, int bodyStart, int end);
// ? ! . , : * _ ~
[[nodiscard]] bool isURLTrailingPunctuation(char32_t scalar);

}  // namespace InlineScanner

}  // namespace ravo
