#pragma once
// JSONValue: the JSON document type of every automation surface (the MCP
// server, the tool catalogue, tool arguments and results, the command line's
// JSON output and the automation errors' JSON form).
//
// Two properties set it apart from a general JSON model:
//   - objects keep their members in order (a list of pairs, not a map), and
//   - numbers that are not plain 64-bit integers keep the exact text they
//     were written in ("1.50" stays "1.50", a 30-digit integer stays as is).
//
// Values are immutable; nested payloads are shared, so copying is cheap.
// A value may be read from several threads at once.
//
//   JSONValue v = JSONValue::object({{"id", 7}, {"tags", JSONValue::array({"a", "b"})}});
//   std::string text = v.text(/*sortedKeys=*/true);   // {"id":7,"tags":["a","b"]}
//   JSONValue back = JSONValue::parse(text);            // throws JSONValue::ParseError
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class JSONValue {
 public:
  // The cases, in their fixed order.
  enum class Kind { boolean, integer, number, string, array, object, null };

  using Array = std::vector<JSONValue>;
  using Member = std::pair<std::string, JSONValue>;
  // Members in insertion order. The list itself may repeat a key; the parser
  // never produces one that does.
  using Object = std::vector<Member>;

  // The parser's only error: "Invalid JSON at byte <offset>: <reason>".
  class ParseError : public Error {
   public:
    ParseError(std::size_t offset, std::string_view reason);
    [[nodiscard]] std::string description() const override { return description_; }
    [[nodiscard]] std::size_t offset() const { return offset_; }
    bool operator==(const ParseError& other) const { return description_ == other.description_; }

   private:
    std::size_t offset_;
    std::string description_;
  };

  // At most this many arrays and objects may be nested.
  static constexpr int nestingLimit = 128;

  // Construction from native values. A string literal is a string, never a bool.
  JSONValue() = default;  // null
  JSONValue(std::nullptr_t) {}
  JSONValue(bool value) : storage_(value) {}
  JSONValue(const char* text);
  JSONValue(std::string text);
  JSONValue(std::string_view text);
  template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
  JSONValue(T value) {
    if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
      if (value > static_cast<std::uint64_t>(INT64_MAX)) {
        *this = number(std::to_string(value));
        return;
      }
    }
    storage_ = static_cast<std::int64_t>(value);
  }
  JSONValue(Array elements);
  JSONValue(Object members);

  static JSONValue array(std::initializer_list<JSONValue> elements) { return JSONValue(Array(elements)); }
  static JSONValue object(std::initializer_list<Member> members) { return JSONValue(Object(members)); }
  static JSONValue emptyObject() { return JSONValue(Object{}); }
  // A number held as its text. The text must be a valid JSON number; it is
  // written back unchanged. Texts that are canonical 64-bit integers still
  // give the `number` case here (only the parser chooses between the two).
  static JSONValue number(std::string text);
  // A double written in the shortest text that reads back as the same value;
  // integral doubles within the 64-bit range become `int`s. Non-finite values give null.
  static JSONValue fromDouble(double value);

  // Parses one UTF-8 JSON text. Throws ParseError at the first fault; never
  // returns a partial value.
  [[nodiscard]] static JSONValue parse(std::string_view bytes);

  [[nodiscard]] Kind kind() const { return static_cast<Kind>(kindIndex()); }
  [[nodiscard]] bool isNull() const { return kind() == Kind::null; }
  [[nodiscard]] bool isObject() const { return kind() == Kind::object; }
  [[nodiscard]] bool isArray() const { return kind() == Kind::array; }
  [[nodiscard]] bool isString() const { return kind() == Kind::string; }

  // The payload when the value is of that case, else none. Pointers and views
  // stay valid as long as this value (or a copy of it) lives.
  [[nodiscard]] std::optional<bool> boolValue() const;
  [[nodiscard]] std::optional<std::string_view> stringValue() const;
  [[nodiscard]] const Array* arrayValue() const;
  [[nodiscard]] const Object* objectValue() const;
  // The source text of a `number`; none for every other case.
  [[nodiscard]] std::optional<std::string_view> numberText() const;
  // An `int`; or a `number` whose text reads (C locale) as a finite double of
  // magnitude at most 2^53 that equals its nearest integer. So 5.0 and 5e0
  // give 5, -0.0 gives 0; 5.5 and 1e20 give none.
  [[nodiscard]] std::optional<std::int64_t> intValue() const;

  // For an object, the value of the first member whose key equals `key`
  // (canonical equivalence); none otherwise.
  [[nodiscard]] const JSONValue* member(std::string_view key) const;
  // For an object, its keys in stored order (repeats included); else empty.
  [[nodiscard]] std::vector<std::string> keys() const;
  // A copy without every object member named `key`, at every depth.
  [[nodiscard]] JSONValue removingKey(std::string_view key) const;

  // Appends the compact JSON text (no whitespace). With sortedKeys the members
  // of every object, at every depth, are written in the order of their keys'
  // UTF-8 bytes (stable); otherwise in stored order.
  void write(std::string& out, bool sortedKeys) const;
  [[nodiscard]] std::string text(bool sortedKeys) const;

  // Structural equality: different cases never match (int 1 != number 1.0);
  // numbers compare by text; strings by canonical equivalence; objects member
  // by member in order.
  [[nodiscard]] bool equals(const JSONValue& other) const;
  bool operator==(const JSONValue& other) const { return equals(other); }

 private:
  struct NumberText {
    std::shared_ptr<const std::string> text;
  };
  // Index order matches Kind.
  using Storage = std::variant<bool, std::int64_t, NumberText, std::shared_ptr<const std::string>,
                               std::shared_ptr<const Array>, std::shared_ptr<const Object>, std::monostate>;

  [[nodiscard]] std::size_t kindIndex() const { return storage_.index(); }

  Storage storage_{std::monostate{}};

  friend class JSONParser;
};

// Compares two strings as the value's equality and member lookup do:
// equal when their canonical compositions are equal.
[[nodiscard]] bool jsonKeysEquivalent(std::string_view a, std::string_view b);

}  // namespace ravo
