#pragma once
// How a note's Markdown refers to a file in the note's attachment folder.
//
// An attachment reference is one line of a note:
//   - a picture: an image link with empty alternative text and no comment,
//       ![](photo.JPG)
//   - any other file: a link titled with the file name, followed by an HTML
//     comment holding a JSON object of string metadata,
//       [Report 2024.pdf](Report%202024.pdf)<!-- {"preview":"true","embed":"true"} -->
//
// This is the single definition of that form: writing a link, reading it
// back, renaming its file, reading and setting its metadata, and deciding
// whether a note's text still refers to a file (which keeps the file from
// being pruned).
//
// Every function is pure and thread-safe; none reads a file or the database.
// Strings are UTF-8. Where names are compared, letter case matters and
// canonically equivalent spellings (precomposed or decomposed accents) are
// equal. Names are compared across the attachment subsystem by their filename
// key: NFC, then lower-cased without a locale.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RavoNotesCore/Attachments/PastedAttachment.h"

namespace ravo {

class AttachmentMarkdown {
 public:
  AttachmentMarkdown() = delete;

  // The pieces of one attachment line, as written.
  struct Parts {
    bool bang = false;                // the image form "![...](...)"
    std::string title;                // between the brackets, escapes included
    std::string destination;          // percent-encoded, possibly "<...>"
    std::string gap;                  // spaces and tabs between ")" and "<!--"
    std::optional<std::string> json;  // from the comment's first "{" to its last "}"

    friend bool operator==(const Parts&, const Parts&) = default;
  };

  // The twelve lower-case extensions shown as pictures ("png", "jpg", ...).
  [[nodiscard]] static const std::set<std::string>& imageExtensions();

  // True when the lower-cased path extension of the name is an image extension.
  [[nodiscard]] static bool isImage(std::string_view filename);

  // The attachment line for a file: "![](dest)" for pictures, otherwise
  // "[title](dest)<!-- {...} -->" with a preview flag for PDF files.
  [[nodiscard]] static std::string link(std::string_view filename);

  // The parts of an attachment line, or none when the text is no attachment
  // line. A single line terminator at the very end is accepted.
  [[nodiscard]] static std::optional<Parts> parse(std::string_view line);
  [[nodiscard]] static std::string render(const Parts& parts);

  // The line pointing at the new file name; a title that was the old file
  // name follows the rename. None when the line is no attachment line.
  [[nodiscard]] static std::optional<std::string> renaming(std::string_view line, std::string_view newFilename);

  // Points the attachment links of pasted text at the names their copies got.
  // Item ranges are UTF-16 offsets into `text`; `renamed` maps a source file
  // name to its copy's name. Items that do not hold a link to their file, or
  // whose range is out of bounds, are left alone.
  [[nodiscard]] static std::string rewriting(std::string_view text, const std::vector<PastedAttachment>& items,
                                             const std::map<std::string, std::string>& renamed);

  // The metadata of a line's comment (empty for a line without one, for no
  // attachment line, or when the comment is not a JSON object).
  [[nodiscard]] static std::map<std::string, std::string> metadata(std::string_view line);

  // The comment's pairs in the order their keys first appear in the text.
  [[nodiscard]] static std::vector<std::pair<std::string, std::string>> metadataPairs(
      const std::optional<std::string>& json);

  // The line with `key` set to `value`, or removed when value is none. The
  // comment is rewritten compactly with every value a JSON string; existing
  // key order is kept. None when the line is no attachment line.
  [[nodiscard]] static std::optional<std::string> settingMetadata(std::string_view line, std::string_view key,
                                                                  const std::optional<std::string>& value);

  // What a note's text refers to: the filename keys of its attachment links
  // and the whole text folded (NFC, lower-cased). Compute once per note and
  // ask mentionsFilename for each file.
  struct References {
    std::set<std::string> keys;
    std::string foldedText;
  };
  // Parses the text with the note parser for its attachment links.
  [[nodiscard]] static References referencedFilenameKeys(std::string_view noteText);
  // From file names already taken from the text by the note parser.
  [[nodiscard]] static References referencedFilenameKeys(const std::vector<std::string>& linkedFilenames,
                                                         std::string_view noteText);

  // True when the note refers to the file: by a link, or by the name written
  // anywhere in the text as is or percent-encoded.
  [[nodiscard]] static bool mentionsFilename(std::string_view filename, const References& references);
  // Both steps for one file; for many files of one note, compute the
  // references once.
  [[nodiscard]] static bool isReferenced(std::string_view filename, std::string_view noteText);

  // NFC, then lower case without a locale.
  [[nodiscard]] static std::string filenameKey(std::string_view name);

  // The path extension: the text after the last ".", none when there is no
  // "." or the only one is the first character. An empty extension ("a.")
  // counts as none.
  [[nodiscard]] static std::optional<std::string> pathExtension(std::string_view name);

  // Percent-encodes every character outside the RFC 3986 unreserved set
  // (letters, digits, "-._~") as upper-case "%XX" of its UTF-8 bytes. Invalid
  // UTF-8 cannot be encoded: none.
  [[nodiscard]] static std::optional<std::string> percentEncodedUnreserved(std::string_view name);
  // The same against the URL-path set (adds "!$&'()*+,=:/@").
  [[nodiscard]] static std::optional<std::string> percentEncodedUrlPath(std::string_view name);

  // Title escapes: "\" -> "\\", "[" -> "\[", "]" -> "\]"; and back.
  [[nodiscard]] static std::string escapedTitle(std::string_view title);
  [[nodiscard]] static std::string unescapedTitle(std::string_view title);
  // Strips "<" ">" and percent-decodes; malformed encoding is kept as written.
  [[nodiscard]] static std::string decodedDestination(std::string_view destination);
  // A JSON string literal: quote, backslash and "/" escaped, control
  // characters as escapes. Invalid UTF-8 gives "\"\"".
  [[nodiscard]] static std::string jsonString(std::string_view text);
};

}  // namespace ravo
