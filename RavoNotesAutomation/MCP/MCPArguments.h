#pragma once
// MCPArguments: typed access to the arguments object of one tool call.
//
// A member is absent when it does not exist or is null (when the value is not
// an object, every member is absent). A member of the wrong type throws an
// AutomationError with code usage and the message "Invalid value for " plus
// the path and the member name; the path names the list element a nested
// object came from ("edits[0]."), and is empty for the call's own arguments.
// Member lookup takes the first member of a name. Reading never changes the
// arguments. A plain value; copies are cheap.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesAutomation/JSON/JSONValue.h"

namespace ravo {

class MCPArguments {
 public:
  explicit MCPArguments(JSONValue value, std::string path = {});

  [[nodiscard]] const JSONValue& value() const { return value_; }
  [[nodiscard]] const std::string& path() const { return path_; }

  // A string member.
  [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
  // An integer, or a number whose text is an integral value of magnitude at
  // most 2^53 (5.0 reads as 5; 5.5, "5" and 1e300 are refused).
  [[nodiscard]] std::optional<std::int64_t> integer(std::string_view key) const;
  // As integer(), and a negative value throws usage label + " must be non-negative".
  [[nodiscard]] std::optional<std::int64_t> nonNegativeInt(std::string_view key, std::string_view label) const;
  // true or false; 0, 1 and "true" are refused.
  [[nodiscard]] std::optional<bool> boolean(std::string_view key) const;
  // An array whose elements are all strings.
  [[nodiscard]] std::optional<std::vector<std::string>> strings(std::string_view key) const;
  // An array whose elements are all objects; element i gets the path
  // path + key + "[" + i + "].".
  [[nodiscard]] std::optional<std::vector<MCPArguments>> objects(std::string_view key) const;
  // True when the member exists and is not null. Never throws.
  [[nodiscard]] bool has(std::string_view key) const;
  // Throws usage "missing required field: " + path + name for the first name
  // that is absent.
  void requireFields(const std::vector<std::string>& names) const;

 private:
  // The member's value, or nullptr when absent (missing or null).
  [[nodiscard]] const JSONValue* present(std::string_view key) const;
  [[noreturn]] void invalid(std::string_view key) const;

  JSONValue value_;
  std::string path_;
};

}  // namespace ravo
