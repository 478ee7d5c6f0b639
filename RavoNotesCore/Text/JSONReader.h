#pragma once
// Reading JSON objects field by field, the way every strict wire form of the
// core is read: keys in a fixed order, each failure a DecodingError that
// names the path of keys to the value it concerns, the first fault ending the
// reading. A missing key and a null both mean "absent" for optional values.
//
// A reader borrows the JSON value it reads; the value must outlive it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo {

// The member of `object` (null included) for the looser stored forms that
// report a missing key without a path: DecodingError(keyNotFound, key).
// Any value that is not an object has no members.
[[nodiscard]] const nlohmann::json& jsonMember(const nlohmann::json& object, const char* key);

class JSONReader {
 public:
  // Throws DecodingError(typeMismatch) at `path` when `value` is not an object.
  JSONReader(const nlohmann::json& value, std::vector<std::string> path = {});

  // The member, or nullptr when it is missing or null.
  [[nodiscard]] const nlohmann::json* optional(std::string_view key) const;
  // The member; keyNotFound when missing, valueNotFound when null.
  [[nodiscard]] const nlohmann::json& required(std::string_view key) const;

  [[nodiscard]] std::string string(std::string_view key) const;
  [[nodiscard]] std::int64_t integer(std::string_view key) const;
  [[nodiscard]] double number(std::string_view key) const;
  [[nodiscard]] bool boolean(std::string_view key) const;
  [[nodiscard]] std::vector<std::string> strings(std::string_view key) const;

  [[nodiscard]] std::optional<std::string> optionalString(std::string_view key) const;
  [[nodiscard]] std::optional<std::int64_t> optionalInteger(std::string_view key) const;
  [[nodiscard]] std::optional<double> optionalNumber(std::string_view key) const;
  [[nodiscard]] std::optional<bool> optionalBoolean(std::string_view key) const;

  // A reader of the nested object at `key` (required).
  [[nodiscard]] JSONReader object(std::string_view key) const;

  // Every key the object holds, in the order of the JSON text's parse.
  [[nodiscard]] std::vector<std::string> keys() const;

  [[nodiscard]] const nlohmann::json& value() const { return value_; }
  [[nodiscard]] const std::vector<std::string>& path() const { return path_; }
  [[nodiscard]] std::vector<std::string> pathTo(std::string_view key) const;

  // Throws DecodingError(dataCorrupted) with `description` at path + key
  // (at the reader's own path when `key` is empty).
  [[noreturn]] void fail(std::string_view key, std::string description) const;

  // Reads one value of a given kind, reporting at `path`.
  [[nodiscard]] static std::string asString(const nlohmann::json& value, const std::vector<std::string>& path);
  [[nodiscard]] static std::int64_t asInteger(const nlohmann::json& value, const std::vector<std::string>& path);
  [[nodiscard]] static double asNumber(const nlohmann::json& value, const std::vector<std::string>& path);
  [[nodiscard]] static bool asBoolean(const nlohmann::json& value, const std::vector<std::string>& path);
  [[nodiscard]] static const nlohmann::json::array_t& asArray(const nlohmann::json& value,
                                                              const std::vector<std::string>& path);

 private:
  const nlohmann::json& value_;
  std::vector<std::string> path_;
};

}  // namespace ravo
