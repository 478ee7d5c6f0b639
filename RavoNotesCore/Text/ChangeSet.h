#pragma once
// One edit of a text, as an ordered run of sections over the old text counted
// in UTF-16 code units: keep the next n units, or drop the next n units and
// put a string in their place. The form in which edits travel between the
// editor, the note session and the edit journal.
//
// JSON form (external; exchanged with the editor page and stored in journals):
// an array of sections; retain(n) is the number n; replace(d, s) is the array
// [d, piece, piece, ...] where the pieces are s cut at every line feed (line
// feeds left out, empty pieces kept; an empty s gives [d]).
//
// Sections are kept as given: zero-length and adjacent sections keep their
// meaning. That the sections cover the old text is checked by apply().
// Values are immutable after construction and safe to share between threads.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class ChangeSetError : public Error {
 public:
  enum class Kind { lengthMismatch, splitsSurrogatePair, lengthOverflow };
  static ChangeSetError lengthMismatch(std::int64_t expected, std::int64_t actual) {
    return ChangeSetError(Kind::lengthMismatch, expected, actual, 0);
  }
  static ChangeSetError splitsSurrogatePair(std::int64_t offset) {
    return ChangeSetError(Kind::splitsSurrogatePair, 0, 0, offset);
  }
  static ChangeSetError lengthOverflow() { return ChangeSetError(Kind::lengthOverflow, 0, 0, 0); }

  [[nodiscard]] std::string description() const override;
  friend bool operator==(const ChangeSetError&, const ChangeSetError&);

  Kind kind;
  std::int64_t expected;  // lengthMismatch: the change set's old length
  std::int64_t actual;    // lengthMismatch: the text's UTF-16 length
  std::int64_t offset;    // splitsSurrogatePair: UTF-16 offset in the old text

 private:
  ChangeSetError(Kind kind, std::int64_t expected, std::int64_t actual, std::int64_t offset)
      : kind(kind), expected(expected), actual(actual), offset(offset) {}
};

class ChangeSet {
 public:
  struct Section {
    enum class Kind { retain, replace };
    static Section retain(std::int64_t count) { return Section{Kind::retain, count, {}}; }
    static Section replace(std::int64_t deleteLength, std::string insert) {
      return Section{Kind::replace, deleteLength, std::move(insert)};
    }
    Kind kind = Kind::retain;
    std::int64_t length = 0;  // retain: count; replace: deleteLength
    std::string insert;       // replace only (UTF-8)

    // Retains by count; replaces by delete length and canonically equivalent inserts.
    friend bool operator==(const Section& a, const Section& b);
  };

  static constexpr std::int64_t overflowLength = INT64_MAX;

  ChangeSet() = default;
  explicit ChangeSet(std::vector<Section> sections) : sections(std::move(sections)) {}

  // Sums of retain counts and delete lengths (old) and of retain counts and
  // insert UTF-16 lengths (new); both overflowLength when either overflows.
  [[nodiscard]] std::int64_t oldLength() const;
  [[nodiscard]] std::int64_t newLength() const;

  // The new text. Throws ChangeSetError: lengthOverflow, lengthMismatch when
  // the old length is not the text's UTF-16 length, splitsSurrogatePair when
  // a section starts between the halves of a pair.
  [[nodiscard]] std::string apply(std::string_view text) const;

  // The UTF-16 range [lo, hi) of the old text in the new text, or nothing
  // when a replaced stretch touches the inside of the range.
  [[nodiscard]] std::optional<std::pair<std::int64_t, std::int64_t>> mapped(std::int64_t lo, std::int64_t hi) const;

  // Exact JSON text, e.g. [6,[5,"there"]].
  [[nodiscard]] std::string toJSON() const;
  [[nodiscard]] nlohmann::json toJSONValue() const;
  // Throws DecodingError: dataCorrupted "negative retain", "empty section",
  // "negative delete", "changeset length overflows Int" (and for text that
  // is not JSON); typeMismatch for any other shape.
  [[nodiscard]] static ChangeSet fromJSON(std::string_view json);
  [[nodiscard]] static ChangeSet fromJSONValue(const nlohmann::json& value);

  friend bool operator==(const ChangeSet& a, const ChangeSet& b) { return a.sections == b.sections; }

  std::vector<Section> sections;
};

}  // namespace ravo
