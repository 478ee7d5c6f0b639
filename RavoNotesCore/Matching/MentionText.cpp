#include "RavoNotesCore/Matching/MentionText.h"

#include <unicode/uchar.h>

#include "RavoNotesCore/Search/Characters.h"
#include "RavoNotesCore/Search/FoldedText.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "RavoNotesCore/Text/WikiLinkParser.h"

namespace ravo {
namespace {

constexpr std::size_t kSnippetLength = 120;
constexpr std::size_t kLeadIn = 40;
constexpr std::string_view kEllipsis = "\u2026";

using search_internal::Characters;

// Case folding and canonical decomposition: equal for texts that match
// case-insensitively up to canonical equivalence.
std::string searchForm(std::string_view text) {
  return unicode::nfd(unicode::foldCase(text));
}

// The character position where the first match of `term` begins; a match
// covers whole characters.
std::optional<std::size_t> firstMatchCharacter(std::string_view text, std::string_view term) {
  std::u32string pattern = unicode::scalars(searchForm(term));
  if (pattern.empty()) return std::nullopt;
  search_internal::FoldedText folded = search_internal::foldByCharacter(text, searchForm);
  const std::vector<std::size_t>& source = folded.source;
  std::optional<std::size_t> found;
  search_internal::forEachOccurrence(folded.scalars, pattern, [&](std::size_t start) {
    std::size_t end = start + pattern.size();
    bool startsCharacter = start == 0 || source[start - 1] != source[start];
    bool endsCharacter = end == source.size() || source[end] != source[end - 1];
    if (startsCharacter && endsCharacter) found = source[start];
    return !found;
  });
  return found;
}

// Spaces (general category Zs) and the tab: what a snippet is trimmed of.
// Line breaks stay.
bool isSpaceOrTab(char32_t scalar) {
  return scalar == U'\t' || u_charType(static_cast<UChar32>(scalar)) == U_SPACE_SEPARATOR;
}

std::string trimmedOfSpaces(std::string_view text) {
  std::u32string scalars = unicode::scalars(text);
  std::size_t begin = 0;
  std::size_t end = scalars.size();
  while (begin < end && isSpaceOrTab(scalars[begin])) ++begin;
  while (end > begin && isSpaceOrTab(scalars[end - 1])) --end;
  return unicode::fromScalars(std::u32string_view(scalars).substr(begin, end - begin));
}

}  // namespace

std::optional<std::u32string> plainWikiLink(std::string_view title) {
  std::u32string candidate = U"[[";
  for (char32_t c : unicode::scalars(title)) {
    if (c == U'/') candidate += U'\\';
    candidate += c;
  }
  candidate += U"]]";
  std::optional<WikiLinkParser::Link> link = WikiLinkParser::link(0, candidate);
  if (!link || link->end != static_cast<int>(candidate.size())) return std::nullopt;
  if (link->ref.heading || link->ref.alias) return std::nullopt;
  if (TitleKey::make(link->ref.target) != TitleKey::make(title)) return std::nullopt;
  return candidate;
}

std::string mentionSnippet(std::string_view text, std::string_view term) {
  // A text of at most 120 bytes has at most 120 characters: no need to count.
  if (text.size() <= kSnippetLength) return std::string(text);
  Characters chars(text);
  const std::size_t n = chars.count();
  if (n <= kSnippetLength) return std::string(text);

  std::size_t start = 0;
  if (!term.empty()) {
    if (std::optional<std::size_t> p = firstMatchCharacter(text, term)) {
      std::ptrdiff_t h = std::min(static_cast<std::ptrdiff_t>(n - kSnippetLength),
                                  static_cast<std::ptrdiff_t>(*p) - static_cast<std::ptrdiff_t>(kLeadIn));
      if (h > 0) {
        start = static_cast<std::size_t>(h);
        while (start < *p && !search_internal::isWhitespaceCharacter(chars.at(start))) ++start;
      }
    }
  }
  const std::size_t end = std::min(start + kSnippetLength, n);
  std::string snippet;
  if (start > 0) snippet += kEllipsis;
  snippet += trimmedOfSpaces(chars.slice(start, end));
  if (start + kSnippetLength < n) snippet += kEllipsis;
  return snippet;
}

bool isMentionWordScalar(char32_t scalar) {
  return unicode::isAlphabetic(scalar) || unicode::hasNumericType(scalar) || unicode::isNonspacingMark(scalar);
}

}  // namespace ravo
