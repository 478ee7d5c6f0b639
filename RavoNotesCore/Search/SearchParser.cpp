#include "RavoNotesCore/Search/SearchParser.h"

#include <algorithm>

#include "RavoNotesCore/Search/Characters.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::SearchParser {
namespace {

using search_internal::Characters;
using search_internal::isWhitespaceCharacter;

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// For the closed tag form: from each position, the first "#" that decides a
// scan for the closing "#" (one that directly follows whitespace ends the
// scan without a closed form; one at the end or before whitespace closes the
// tag). Computed once from the right, so tokenizing stays linear however many
// words start a scan.
std::vector<std::size_t> decidingHashes(const Characters& chars, const std::vector<bool>& blank) {
  std::size_t n = chars.count();
  std::vector<std::size_t> next(n + 1, kNone);
  for (std::size_t j = n; j-- > 0;) {
    next[j] = next[j + 1];
    if (chars.at(j) != "#") continue;
    bool afterBlank = j > 0 && blank[j - 1];
    bool beforeBlankOrEnd = j + 1 == n || blank[j + 1];
    if (afterBlank || beforeBlankOrEnd) next[j] = j;
  }
  return next;
}

bool isLowercaseOr(std::string_view word) {
  if (word.size() > 8) return false;  // "or" lower-cases from at most a few bytes
  return unicode::lowercased(word) == "or";
}

// A word of two or more characters whose first character is "-" (not "-"
// with a combining mark).
bool isNegation(std::string_view word) {
  Characters chars(word);
  return chars.count() >= 2 && chars.hasPrefix("-");
}

std::string normalizedQuery(std::string_view text) {
  std::string normalized = unicode::nfc(text);
  std::replace(normalized.begin(), normalized.end(), '\0', ' ');
  return normalized;
}

}  // namespace

std::vector<Token> tokens(std::string_view text) {
  Characters chars(text);
  const std::size_t n = chars.count();
  std::vector<bool> blank(n);
  for (std::size_t i = 0; i < n; ++i) blank[i] = isWhitespaceCharacter(chars.at(i));
  std::vector<std::size_t> hashes;  // built on first need

  std::vector<Token> result;
  std::size_t i = 0;
  while (i < n) {
    if (blank[i]) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    const std::size_t quote = chars.at(start) == "-" ? start + 1 : start;
    if (quote < n && chars.at(quote) == "\"") {
      std::size_t close = quote + 1;
      while (close < n && chars.at(close) != "\"") ++close;
      if (close < n && close > quote + 1) {
        result.push_back(Token::phrase(std::string(chars.slice(quote + 1, close)), quote != start));
        i = close + 1;
        continue;
      }
    }

    std::size_t end = start;
    while (end < n && !blank[end]) ++end;
    // The closed tag form "#multi word#" runs on over whitespace.
    std::size_t tagStart = start;
    if (chars.at(tagStart) == "-") ++tagStart;
    if (tagStart < end && chars.at(tagStart) == "!") ++tagStart;
    if (tagStart < end && chars.at(tagStart) == "#" && end - tagStart >= 2 && chars.at(end - 1) != "#" && end < n) {
      if (hashes.empty()) hashes = decidingHashes(chars, blank);
      std::size_t hash = hashes[end];
      if (hash != kNone && !blank[hash - 1]) end = hash + 1;
    }
    result.push_back(Token::word(std::string(chars.slice(start, end))));
    i = end;
  }
  return result;
}

std::optional<std::string> tagPath(std::string_view rest) {
  Characters chars(rest);
  bool closed = false;
  if (chars.count() > 1 && chars.at(chars.count() - 1) == "#") {
    rest = chars.slice(0, chars.count() - 1);
    closed = true;
  }
  if (rest.empty() || Characters(rest).hasPrefix("#")) return std::nullopt;

  if (!closed) {
    bool numberLike = true;
    bool punctuationOnly = true;
    for (char c : rest) {
      numberLike = numberLike && ((c >= '0' && c <= '9') || c == '.' || c == '/' || c == ':');
      punctuationOnly = punctuationOnly && (c == '-' || c == '.' || c == '/');
    }
    if (numberLike || punctuationOnly) return std::nullopt;
    return std::string(rest);
  }

  Characters path(rest);
  bool hasBlank = false;
  for (std::size_t i = 0; i < path.count() && !hasBlank; ++i) hasBlank = isWhitespaceCharacter(path.at(i));
  if (!hasBlank) return std::string(rest);
  std::string joined;
  std::size_t i = 0;
  while (i < path.count()) {
    if (isWhitespaceCharacter(path.at(i))) {
      ++i;
      continue;
    }
    std::size_t pieceEnd = i;
    while (pieceEnd < path.count() && !isWhitespaceCharacter(path.at(pieceEnd))) ++pieceEnd;
    if (!joined.empty()) joined += ' ';
    joined += path.slice(i, pieceEnd);
    i = pieceEnd;
  }
  return joined;
}

SearchExpr operand(std::string_view word, std::string_view locale) {
  if (word.empty() || (word.front() != '#' && word.front() != '!' && word.front() != '@')) {
    return SearchExpr::term(std::string(word));
  }
  Characters chars(word);
  auto tagOrTerm = [&](std::size_t prefixBytes, TagMode mode) {
    if (std::optional<std::string> path = tagPath(word.substr(prefixBytes)))
      return SearchExpr::tag(std::move(*path), mode);
    return SearchExpr::term(std::string(word));
  };
  if (chars.hasPrefix("#*/")) return tagOrTerm(3, TagMode::subtagsOnly);
  if (chars.hasPrefix("!#")) {
    if (chars.hasPrefix("!#*/")) return SearchExpr::term(std::string(word));
    return tagOrTerm(2, TagMode::exact);
  }
  if (chars.hasPrefix("#")) return tagOrTerm(1, TagMode::withDescendants);
  if (chars.hasPrefix("@")) {
    if (std::optional<SpecialSearch> special = SpecialSearch::parse(word, locale)) {
      return SearchExpr::specialSearch(*special);
    }
  }
  return SearchExpr::term(std::string(word));
}

SearchExpr parse(std::string_view text, std::string_view locale) {
  const std::string normalized = normalizedQuery(text);
  std::vector<std::vector<SearchExpr>> groups(1);
  std::size_t operands = 0;
  for (Token& token : tokens(normalized)) {
    if (operands >= maxOperands) break;
    if (token.kind == Token::Kind::phrase) {
      SearchExpr phrase = SearchExpr::phrase(std::move(token.text));
      groups.back().push_back(token.negated ? SearchExpr::not_(std::move(phrase)) : std::move(phrase));
      ++operands;
      continue;
    }
    const std::string& word = token.text;
    if (isLowercaseOr(word)) {
      groups.emplace_back();
      continue;
    }
    if (word.size() >= 2 && word.front() == '-' && isNegation(word)) {
      std::string_view rest = std::string_view(word).substr(1);
      if (isLowercaseOr(rest)) {
        groups.back().push_back(SearchExpr::not_(SearchExpr::and_({})));
      } else {
        SearchExpr inner = operand(rest, locale);
        // "-!#tag" and "-#*/tag" have no sensible meaning; they are dropped.
        if (inner.kind == SearchExpr::Kind::tag && inner.mode != TagMode::withDescendants) continue;
        groups.back().push_back(SearchExpr::not_(std::move(inner)));
      }
      ++operands;
      continue;
    }
    groups.back().push_back(operand(word, locale));
    ++operands;
  }

  std::vector<SearchExpr> alternatives;
  for (std::vector<SearchExpr>& group : groups) {
    if (group.empty()) continue;
    alternatives.push_back(group.size() == 1 ? std::move(group.front()) : SearchExpr::and_(std::move(group)));
  }
  if (alternatives.empty()) return SearchExpr::and_({});
  if (alternatives.size() == 1) return std::move(alternatives.front());
  return SearchExpr::or_(std::move(alternatives));
}

}  // namespace ravo::SearchParser
