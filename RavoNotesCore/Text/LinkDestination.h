#pragma once
// The destination of a Markdown link or image after "(", the test that tells
// a file beside the note from a URL or an anchor, and the metadata comment
// ‘<!-- {...} -->’ that follows an attachment link. Positions are scalar
// indexes into one line. Pure functions, safe on any thread; an absent or
// malformed construct gives nothing (or an empty dictionary).
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Text/ScalarRange.h"

namespace ravo {

namespace internal {
class LineCursor;
}

namespace LinkDestination {

struct Scanned {
  std::string text;   // as typed (inside the angle brackets for the angle form; backslashes kept)
  int end = 0;        // position after the ')' that closes the link
  ScalarRange range;  // the destination's range (inside the angle brackets)
  friend bool operator==(const Scanned&, const Scanned&) = default;
};

// One decoded value of a metadata comment: its text, or nothing for null,
// arrays and objects.
struct MetadataValue {
  std::optional<std::string> text;
};

// The destination starting at `afterParen` (the position after "("), through
// an optional title, up to the closing ')'.
[[nodiscard]] std::optional<Scanned> scan(std::u32string_view line, int afterParen);
// False for "", a leading '#', '/' or '?', and for text that begins with a URL
// scheme (ASCII letter, scheme characters, ':'); true otherwise.
[[nodiscard]] bool isRelativeReference(std::string_view text);
// The position of the "<!--" of a metadata comment after a link ending at
// `linkEnd`: blanks, "<!--", optional whitespace, then '{'.
[[nodiscard]] std::optional<int> metadataCommentStart(std::u32string_view line, int linkEnd);
// The members of the metadata comment after `linkEnd` that have text.
[[nodiscard]] std::map<std::string, std::string> metadata(std::u32string_view line, int linkEnd);
// Reads one JSON value as metadata text.
[[nodiscard]] MetadataValue metadataValue(std::string_view json);

// The same operations sharing one line's search cursor (see LineCursor).
[[nodiscard]] std::optional<Scanned> scan(internal::LineCursor& cursor, int afterParen);
[[nodiscard]] std::optional<int> metadataCommentStart(internal::LineCursor& cursor, int linkEnd);
[[nodiscard]] std::map<std::string, std::string> metadata(internal::LineCursor& cursor, int linkEnd);

// `text` with percent-encoding decoded; nothing when a '%' is not followed
// by two hexadecimal digits or the decoded bytes are not UTF-8.
[[nodiscard]] std::optional<std::string> removingPercentEncoding(std::string_view text);

}  // namespace LinkDestination

}  // namespace ravo
