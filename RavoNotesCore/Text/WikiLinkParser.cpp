#include "RavoNotesCore/Text/WikiLinkParser.h"

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/TextHelpers.h"

namespace ravo {

std::optional<WikiLinkParser::Link> WikiLinkParser::link(int a, std::u32string_view s) {
  const int n = static_cast<int>(s.size());
  int close = -1;
  for (int i = a + 2; i < n; ++i) {
    if (s[i] == U'[' || s[i] == U']') {
      if (s[i] == U']' && i + 1 < n && s[i + 1] == U']') close = i;
      break;
    }
  }
  if (close < 0) return std::nullopt;

  int targetEnd = close;
  std::optional<std::u32string> aliasText;
  for (int q = a + 2; q < close; ++q) {
    if (s[q] != U'|') continue;
    aliasText = std::u32string(s.substr(q + 1, close - q - 1));
    targetEnd = (q > a + 2 && s[q - 1] == U'\\') ? q - 1 : q;
    break;
  }

  std::u32string target;
  std::u32string heading;
  int separator = -1;
  for (int i = a + 2; i < targetEnd; ++i) {
    std::u32string& filling = separator < 0 ? target : heading;
    char32_t c = s[i];
    if (c == U'\\' && i + 1 < targetEnd && s[i + 1] == U'/') {
      filling.push_back(U'/');
      ++i;
    } else if (c == U'/' && separator < 0) {
      separator = i;
    } else {
      filling.push_back(c);
    }
  }

  Link link;
  link.ref.target = collapsingWhitespaceToUtf8(target);
  if (separator >= 0) {
    std::u32string collapsed = collapsingWhitespace(heading);
    if (!collapsed.empty()) link.ref.heading = unicode::fromScalars(collapsed);
  }
  if (aliasText) {
    std::u32string collapsed = collapsingWhitespace(*aliasText);
    if (!collapsed.empty()) link.ref.alias = unicode::fromScalars(collapsed);
  }
  if (link.ref.target.empty() && !link.ref.heading) return std::nullopt;

  if (link.ref.alias) {
    link.display = *link.ref.alias;
  } else if (!link.ref.heading) {
    link.display = link.ref.target;
  } else if (link.ref.target.empty()) {
    link.display = *link.ref.heading;
  } else {
    link.display = link.ref.target + "/" + *link.ref.heading;
  }
  if (separator < 0) {
    link.targetRange = {a + 2, targetEnd};
  } else {
    link.targetRange = {a + 2, separator};
    link.headingRange = ScalarRange{separator + 1, targetEnd};
  }
  link.end = close + 2;
  return link;
}

}  // namespace ravo
