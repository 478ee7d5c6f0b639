#pragma once
// Text routines behind mentions and backlinks: whether a title can be written
// as a plain wiki link that leads back to it, the context snippet shown for a
// mention, and the word-character test of whole-word mention matching.
// All are pure and safe on any thread.
#include <optional>
#include <string>
#include <string_view>

namespace ravo {

// The scalars of "[[" + title with every "/" written "\/" + "]]", when that
// text parses as one wiki link without heading or alias whose target has the
// title's title key; otherwise nothing ("|", "[" or "]" in a title never give
// a link). Spaces stay as the title has them.
[[nodiscard]] std::optional<std::u32string> plainWikiLink(std::string_view title);

// The context shown for one mention: a text of at most 120 characters comes
// back unchanged; a longer one is cut to a window of 120 characters that
// starts up to 40 characters before the first occurrence of `term` (searched
// case-insensitively, composed and decomposed accents alike), moved forward to
// a whitespace character, trimmed of spaces and tabs, with "…" marking each
// side that was cut off. Characters are extended grapheme clusters.
[[nodiscard]] std::string mentionSnippet(std::string_view text, std::string_view term);

// True for scalars with the Alphabetic property, a numeric type or the
// general category Mn (so, in ASCII, exactly letters and digits). Unlike the
// quick-open scorer's word scalars, nonspacing marks count.
[[nodiscard]] bool isMentionWordScalar(char32_t scalar);

}  // namespace ravo
