#pragma once
// One SQLite value (NULL, integer, real, text or blob) and the conversions
// between C++ values and database values.
//
// Binding: DatabaseValue has implicit constructors from the usual C++ types,
// so `{id, text, date, std::nullopt}` is a list of statement arguments. Dates
// bind as the library's date text (DatabaseDate.h), bools as 0 or 1.
//
// Reading: DatabaseValueConvertible<T>::decode returns nothing when a value
// cannot become a T. Specialise it for further types (enums with raw text,
// for example) next to the type.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "RavoNotesCore/Database/DatabaseDate.h"

namespace ravo {

using Blob = std::vector<std::uint8_t>;

class DatabaseValue {
 public:
  enum class Type { null, integer, real, text, blob };

  DatabaseValue() = default;
  DatabaseValue(std::nullptr_t) {}
  DatabaseValue(std::nullopt_t) {}
  DatabaseValue(bool value) : storage_(std::int64_t(value ? 1 : 0)) {}
  DatabaseValue(int value) : storage_(std::int64_t(value)) {}
  DatabaseValue(unsigned value) : storage_(std::int64_t(value)) {}
  DatabaseValue(long value) : storage_(std::int64_t(value)) {}
  DatabaseValue(long long value) : storage_(std::int64_t(value)) {}
  DatabaseValue(double value) : storage_(value) {}
  DatabaseValue(std::string value) : storage_(std::move(value)) {}
  DatabaseValue(std::string_view value) : storage_(std::string(value)) {}
  // A null pointer binds NULL.
  DatabaseValue(const char* value) {
    if (value) storage_ = std::string(value);
  }
  DatabaseValue(Blob value) : storage_(std::move(value)) {}
  DatabaseValue(Date value) : storage_(formatDatabaseDate(value)) {}
  DatabaseValue(WideDate value) : storage_(formatDatabaseDate(value)) {}
  template <class T>
  DatabaseValue(const std::optional<T>& value) {
    if (value) *this = DatabaseValue(*value);
  }

  [[nodiscard]] Type type() const { return Type(storage_.index()); }
  [[nodiscard]] bool isNull() const { return storage_.index() == 0; }
  // Exact accessors: nothing unless the value has that storage class.
  [[nodiscard]] const std::int64_t* integer() const { return std::get_if<std::int64_t>(&storage_); }
  [[nodiscard]] const double* real() const { return std::get_if<double>(&storage_); }
  [[nodiscard]] const std::string* text() const { return std::get_if<std::string>(&storage_); }
  [[nodiscard]] const Blob* blob() const { return std::get_if<Blob>(&storage_); }

  friend bool operator==(const DatabaseValue&, const DatabaseValue&) = default;

  // A readable form for logs and test failures: NULL, 42, 1.5, 'text', x'00ff'.
  [[nodiscard]] std::string debugDescription() const;

 private:
  std::variant<std::monostate, std::int64_t, double, std::string, Blob> storage_;
};

using StatementArguments = std::vector<DatabaseValue>;

// Conversion from a database value; specialise for other types.
template <class T, class Enable = void>
struct DatabaseValueConvertible;

template <>
struct DatabaseValueConvertible<std::int64_t> {
  static std::optional<std::int64_t> decode(const DatabaseValue& value);
};
template <>
struct DatabaseValueConvertible<int> {
  static std::optional<int> decode(const DatabaseValue& value);
};
template <>
struct DatabaseValueConvertible<bool> {
  static std::optional<bool> decode(const DatabaseValue& value);
};
template <>
struct DatabaseValueConvertible<double> {
  static std::optional<double> decode(const DatabaseValue& value);
};
template <>
struct DatabaseValueConvertible<std::string> {
  static std::optional<std::string> decode(const DatabaseValue& value);
};
template <>
struct DatabaseValueConvertible<Blob> {
  static std::optional<Blob> decode(const DatabaseValue& value);
};
// Text in the library's date form (or ISO 8601), or a number of seconds since 1970.
template <>
struct DatabaseValueConvertible<Date> {
  static std::optional<Date> decode(const DatabaseValue& value);
};
template <>
struct DatabaseValueConvertible<DatabaseValue> {
  static std::optional<DatabaseValue> decode(const DatabaseValue& value) { return value; }
};

}  // namespace ravo
