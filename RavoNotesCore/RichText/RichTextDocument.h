#pragma once
// Rich text as the converters read it: paragraphs of styled runs, the text
// lists a paragraph belongs to, and the files embedded in the text. The RTF
// reader (RTFReader.h) produces it; AttributedStringToMarkdown turns it into
// Markdown. Plain values, no behaviour beyond the list markers.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ravo::RichText {

// One level of a text list. The marker format names the numbering between
// braces, with the text around it: "{decimal}.", "{lower-alpha})", "{disc}".
struct TextList {
  std::string markerFormat;
  int startingItemNumber = 1;

  // Numbered, whatever the numbering style (decimal, alphabetic, roman, ...).
  [[nodiscard]] bool isOrdered() const;
  // The marker the list shows for item `number`: "3.", "c)", "•".
  [[nodiscard]] std::string marker(int number) const;
  friend bool operator==(const TextList&, const TextList&) = default;
};

// A file embedded in the text: a picture of the document, or a file of an
// RTFD package.
struct Attachment {
  std::optional<std::string> preferredFilename;
  std::string contents;  // empty when the bytes are unknown or unsupported
  friend bool operator==(const Attachment&, const Attachment&) = default;
};

inline constexpr char32_t objectReplacement = 0xFFFC;  // where an attachment stands
inline constexpr char32_t lineSeparator = 0x2028;      // a line break inside a paragraph

// A stretch of text of one style. An attachment run holds exactly one U+FFFC.
struct Run {
  std::string text;  // UTF-8
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool fixedPitch = false;                // the font is monospaced
  std::optional<std::string> link;        // the destination, as written
  std::optional<std::size_t> attachment;  // index into Document::attachments
  friend bool operator==(const Run&, const Run&) = default;
};

struct Paragraph {
  std::vector<TextList> lists;  // outermost first; empty outside a list
  std::vector<Run> runs;
  friend bool operator==(const Paragraph&, const Paragraph&) = default;
};

struct Document {
  std::vector<Paragraph> paragraphs;
  std::vector<Attachment> attachments;
  friend bool operator==(const Document&, const Document&) = default;
};

}  // namespace ravo::RichText
