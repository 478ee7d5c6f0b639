#pragma once
// The search query language.
//
// Words separated by whitespace must all match; the word "or" (any case)
// separates alternatives; "-" negates a word or quoted phrase; text between
// double quotes is a phrase; "#path", "!#path" and "#*/name" search tags (a tag
// with spaces is written closed: "#multi word#"); "@keyword" is a special
// search (see SpecialSearch). Every input parses: what is not recognised is
// searched for as plain text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Search/SearchExpr.h"

namespace ravo::SearchParser {

// A query contributes at most this many operands (terms, phrases, tags,
// specials and negations; "or" is no operand); the rest is ignored.
inline constexpr std::size_t maxOperands = 256;

struct Token {
  enum class Kind { word, phrase };
  Kind kind = Kind::word;
  std::string text;
  bool negated = false;  // phrase only: a "-" stood directly before the opening quote

  [[nodiscard]] static Token word(std::string text) { return {Kind::word, std::move(text), false}; }
  [[nodiscard]] static Token phrase(std::string text, bool negated) { return {Kind::phrase, std::move(text), negated}; }
  friend bool operator==(const Token&, const Token&) = default;
};

// Parses query text (UTF-8; invalid bytes read as U+FFFD). `locale` is the
// user's locale as an ICU identifier (currentLocaleIdentifier()); it only
// shapes the fallback format of typed dates. Never fails. Thread-safe.
[[nodiscard]] SearchExpr parse(std::string_view text, std::string_view locale);

// The steps parse is made of, exposed for the callers that need one of them.
[[nodiscard]] std::vector<Token> tokens(std::string_view text);
[[nodiscard]] SearchExpr operand(std::string_view word, std::string_view locale);
// The tag path of the text after a tag prefix ("#", "!#", "#*/"), or nothing
// when it is no tag path (so the word is a term).
[[nodiscard]] std::optional<std::string> tagPath(std::string_view rest);

}  // namespace ravo::SearchParser
