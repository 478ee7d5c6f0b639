#pragma once
// The one-line escapes of TSV cells and of text options: tab, line feed,
// carriage return and backslash as \t, \n, \r and \\.
#include <string>
#include <string_view>

namespace ravo::TextEscapes {

// The result never holds a tab, line feed or carriage return.
[[nodiscard]] std::string escape(std::string_view text);
// \n, \r, \t and \\ become their characters; a backslash before anything else,
// and a trailing backslash, stay as they are. unescape(escape(t)) == t.
[[nodiscard]] std::string unescape(std::string_view text);
// Text bound for a terminal with every control character that could drive it
// written visibly as \u followed by four hex digits: C0 controls other than
// tab, line feed and carriage return, DEL and the C1 controls U+0080-U+009F.
// Everything else, invalid UTF-8 included, is copied.
[[nodiscard]] std::string showControls(std::string_view text);

}  // namespace ravo::TextEscapes
