#pragma once
// The text rules every Markdown producer of the converters shares: which
// characters of imported text are escaped so that text stays text, how HTML
// white space is collapsed and tidied, how an inline marker is wrapped around
// a run that may span lines, how a code span is fenced and how a line that
// would read as block syntax is protected.
//
// The inline markers of the note dialect handled here are "**" bold, "*"
// italic, "==" highlight, "~~" strike-through, a single "~" underline and
// backtick code spans.
//
// All functions take and give UTF-8 text; invalid UTF-8 is read with each bad
// byte as U+FFFD. They keep no state and are safe on any thread.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::HTMLToMarkdown {

// Every maximal run of tab, LF, FF, CR and space becomes one space, also at
// the ends. Vertical tab and U+00A0 stay.
[[nodiscard]] std::string collapseWhitespace(std::string_view text);

// Backslash-escapes what would otherwise read as inline markup: "\", "*",
// "`", "[" and "]" always; "$" and "~" unless they stand alone between white
// space inside the text; "<" before "!"; "=" at either end or beside another
// "="; "_" at either end or beside a character that is not a word
// character. Bare http(s) addresses are copied unescaped. Line-start syntax
// is escapeLineStart's business.
[[nodiscard]] std::string escapeText(std::string_view text);

// When a bare web address ("http://" or "https://", any case) starts at
// `start` (at the start of the text or after a space, "(" or U+00A0): the
// position after it. The address ends before a space, "<", ">" or U+00A0
// and loses trailing ".,:;!?)".
[[nodiscard]] std::optional<std::size_t> bareURLEnd(std::u32string_view scalars, std::size_t start);

// Wraps each line of `text` in `marker`, leaving the leading and trailing
// runs of tabs, spaces and U+00A0 outside. Blank lines stay as they are.
[[nodiscard]] std::string wrapMarker(std::string_view text, std::string_view marker);

// Escapes a whole output line at its start when it would read as a heading,
// a bullet, a rule, a quote, a setext underline or an ordered item.
[[nodiscard]] std::string escapeLineStart(std::string_view line);

// Each U+00A0 becomes a space (not merged); each run of spaces becomes one;
// spaces and tabs are trimmed at both ends.
[[nodiscard]] std::string tidySpaces(std::string_view text);

// One code span per line, fenced by one backtick more than the longest
// backtick run of the line, padded with a space when the line begins or ends
// with a backtick. U+00A0 becomes a space; lines of horizontal white space
// only stay as they were.
[[nodiscard]] std::string codeSpan(std::string_view text);

// True for tabs and Unicode space separators (general category Zs).
[[nodiscard]] bool isHorizontalWhitespace(char32_t scalar);
// `text` without leading and trailing horizontal white space.
[[nodiscard]] std::string trimmedHorizontal(std::string_view text);

}  // namespace ravo::HTMLToMarkdown
