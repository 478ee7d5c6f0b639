#pragma once
// JSON string literals written byte for byte the way our stored formats
// expect: a quote, the UTF-8 text with '"', '\\' and '/' escaped, LF, CR and
// tab as "\n", "\r", "\t", other control characters below U+0020 as
// "\u00XX" (lower-case hex), everything else (non-ASCII included) unchanged,
// and a closing quote. No white space is ever added.
//
// Two choices differ between formats that are already on disk, so each
// caller states them:
//   - backspace and form feed as the short escapes "\b" and "\f" or as
//     "\u0008" and "\u000c";
//   - text that is not valid UTF-8 repaired (each invalid sequence becomes
//     U+FFFD) or written as the empty string.
//
// Pure functions; safe on any thread.
#include <string>
#include <string_view>

namespace ravo {

struct JSONStringStyle {
  enum class ControlEscapes { shortForBackspaceAndFormFeed, unicodeForAllButLineBreaksAndTab };
  enum class InvalidUTF8 { repair, writeEmpty };

  ControlEscapes controls = ControlEscapes::unicodeForAllButLineBreaksAndTab;
  InvalidUTF8 invalid = InvalidUTF8::writeEmpty;
};

// Appends the literal for `text` to `out`.
void appendJSONString(std::string& out, std::string_view text, JSONStringStyle style);
[[nodiscard]] std::string jsonString(std::string_view text, JSONStringStyle style);

}  // namespace ravo
