#pragma once
// The parsed form of a search query: what SearchParser::parse makes of the
// text a user typed, and what the search compiler turns into SQL.
//
// SearchExpr is a plain recursive value with structural equality. Its kind
// says which fields mean something:
//
//   term     text        the text occurs in the searchable text (substring)
//   phrase   text        a quoted phrase (word search)
//   tag      text, mode  the note carries the tag `text` as `mode` says
//   special  special     an "@" keyword search
//   not_     children[0] negation
//   and_     children    all must hold; none holds for every note
//   or_      children    one must hold; none holds for no note
//
// (`not`, `and` and `or` are reserved words in C++, hence the underscores.)
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Search/SpecialSearch.h"

namespace ravo {

// Stored as text, the raw value being the case name.
enum class TagMode { withDescendants, exact, subtagsOnly };
[[nodiscard]] std::string_view rawValue(TagMode mode);
[[nodiscard]] std::optional<TagMode> tagModeFromRawValue(std::string_view raw);

struct SearchExpr {
  enum class Kind { term, phrase, tag, special, not_, and_, or_ };

  Kind kind = Kind::and_;
  std::string text;                                    // term, phrase: the text; tag: the path as typed
  TagMode mode = TagMode::withDescendants;             // tag
  SpecialSearch special{SpecialSearch::Kind::tagged};  // special
  std::vector<SearchExpr> children;                    // not_: one operand; and_, or_: the members

  [[nodiscard]] static SearchExpr term(std::string text);
  [[nodiscard]] static SearchExpr phrase(std::string text);
  [[nodiscard]] static SearchExpr tag(std::string path, TagMode mode);
  [[nodiscard]] static SearchExpr specialSearch(SpecialSearch special);
  [[nodiscard]] static SearchExpr not_(SearchExpr operand);
  [[nodiscard]] static SearchExpr and_(std::vector<SearchExpr> members);
  [[nodiscard]] static SearchExpr or_(std::vector<SearchExpr> members);

  // The operand of a not_ expression. Precondition: kind == Kind::not_.
  [[nodiscard]] const SearchExpr& operand() const { return children.front(); }

  // Structural: compares the kind and the fields that kind uses.
  friend bool operator==(const SearchExpr& a, const SearchExpr& b);

  // A compact one-line dump for tests and logs, e.g.
  // or(and(term "a", not(tag "x" exact)), special @today).
  [[nodiscard]] std::string debugDescription() const;
};

}  // namespace ravo
