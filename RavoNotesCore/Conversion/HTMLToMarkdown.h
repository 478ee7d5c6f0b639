#pragma once
// HTML to the library's Markdown dialect.
//
// `convert` parses an HTML text (a whole document or a clipboard fragment)
// into an element tree (HTMLTree.h), renders it block by block and inline
// into lines of the line model below, assembles the lines into one Markdown
// text, collects the pictures embedded as "data:" URLs as attachments and
// reports in words what it could not convert. It never fails and throws
// nothing but std::bad_alloc.
//
// All rendering runs on explicit stacks of task objects, so however deeply
// the input nests the call stack stays shallow; the tree itself is capped at
// `maxNesting` open elements.
//
// Every function here is pure and safe to call from any thread at once;
// conversions share only constant tables.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Conversion/HTMLTree.h"
#include "RavoNotesCore/Conversion/MarkdownText.h"

namespace ravo::HTMLToMarkdown {

// Byte limits for the embedded pictures of one conversion, checked against
// an estimate from the encoded length before anything is decoded.
struct ImageLimits {
  std::int64_t each = 0;   // the largest decoded size of one picture
  std::int64_t total = 0;  // the largest sum of decoded picture bytes
  friend bool operator==(const ImageLimits&, const ImageLimits&) = default;
};

// What the callers pass: the importers of HTML files and the editor's paste.
inline constexpr ImageLimits importImageLimits{33'554'432, 134'217'728};

struct Result {
  std::string markdown;                    // lines joined with LF, no trailing LF
  std::vector<ImportedAttachment> images;  // in the order first met; names unique by key
  std::vector<std::string> warnings;
  std::int64_t oversizedImages = 0;  // pictures left out because of the limits
  friend bool operator==(const Result&, const Result&) = default;
};

enum class Kind { text, heading, list, quote, table, code, rule, empty };

// One output line. `empty` is a blank line; `code` lines get their fences
// when joined; `table` lines are pipe-table rows.
struct Line {
  std::string text;
  Kind kind = Kind::text;
  bool opensFence = false;  // starts a code block that must not merge with one right before it
  std::string info;         // the opening fence's language, or empty
  friend bool operator==(const Line&, const Line&) = default;
};

struct Options {
  std::optional<ImageLimits> imageLimits;
  // Relative links and pictures resolve against it (http and https only).
  std::optional<std::string> baseURL;
  // The first line becomes a "# " heading (note bodies, automation).
  bool makesTitle = false;
  // Relative picture sources with an image extension stay as references.
  bool keepsRelativeImages = false;
};

// The whole conversion: parse, render, title, join, warnings.
[[nodiscard]] Result convert(std::string_view html, const Options& options = {});
// The same; the name importers call.
[[nodiscard]] Result render(std::string_view html, const Options& options = {});

// Assembles lines: drops blank lines at both ends, keeps blank lines inside
// code blocks, fences code blocks (max(3, longest backtick run + 1)
// backticks) and puts blank lines around tables.
[[nodiscard]] std::string joinLines(const std::vector<Line>& lines);
// Makes the first non-blank text line a "# " heading, without the bold
// markers of a wholly bold line; pictures, lists and headings stay.
[[nodiscard]] std::vector<Line> makeTitle(std::vector<Line> lines);

// "| a | b |" for one row padded with empty cells to `columns` (at least the
// number of cells).
[[nodiscard]] std::string markdownTableRow(const std::vector<std::string>& cells, std::size_t columns);

// A link destination the generic renderers accept: after trimming, an
// http:// or https:// address longer than its scheme or a mailto: address;
// gives the trimmed text.
[[nodiscard]] std::optional<std::string> webLinkDestination(std::string_view destination);

// The file extension for a lower-case image media type ("png" for anything
// that is not an image type).
[[nodiscard]] std::string imageExtension(std::string_view mimeType);
// The file name a relative picture source points to (the last path segment,
// percent-decoded), or nothing.
[[nodiscard]] std::optional<std::string> fileName(std::string_view source);

}  // namespace ravo::HTMLToMarkdown
