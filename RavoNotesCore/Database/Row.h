#pragma once
// One fetched row: column names (shared by all rows of one statement) and
// values. Values are copied out of SQLite, so a Row outlives its statement.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/DatabaseError.h"
#include "RavoNotesCore/Database/DatabaseValue.h"

namespace ravo {

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {
  using Wrapped = T;
};
[[noreturn]] void throwDecodingError(std::string_view column, const DatabaseValue& value);
}  // namespace detail

// Decodes one value: T, or std::optional<U> (NULL gives no value). Throws
// DatabaseError(decoding) when the value cannot become the type.
template <class T>
T decodeDatabaseValue(const DatabaseValue& value, std::string_view columnForErrors) {
  if constexpr (detail::IsOptional<T>::value) {
    if (value.isNull()) return std::nullopt;
    return decodeDatabaseValue<typename detail::IsOptional<T>::Wrapped>(value, columnForErrors);
  } else {
    auto decoded = DatabaseValueConvertible<T>::decode(value);
    if (!decoded) detail::throwDecodingError(columnForErrors, value);
    return std::move(*decoded);
  }
}

class Row {
 public:
  Row() = default;
  Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<DatabaseValue> values);

  [[nodiscard]] std::size_t count() const { return values_.size(); }
  [[nodiscard]] const std::vector<std::string>& columnNames() const;
  [[nodiscard]] const std::vector<DatabaseValue>& values() const { return values_; }
  [[nodiscard]] const DatabaseValue& operator[](std::size_t index) const { return values_.at(index); }

  // The index of a column: the first exact match, else the first match that
  // ignores ASCII case. Nothing when the row has no such column.
  [[nodiscard]] std::optional<std::size_t> indexOf(std::string_view column) const;
  [[nodiscard]] bool hasColumn(std::string_view column) const { return indexOf(column).has_value(); }

  // Decoded values. get<T> throws DatabaseError(decoding) for a missing column,
  // a NULL (unless T is std::optional) or a value of the wrong type.
  template <class T>
  [[nodiscard]] T get(std::size_t index) const {
    return decodeDatabaseValue<T>(values_.at(index), columnName(index));
  }
  template <class T>
  [[nodiscard]] T get(std::string_view column) const {
    auto index = indexOf(column);
    if (!index) {
      if constexpr (detail::IsOptional<T>::value) {
        return std::nullopt;
      } else {
        detail::throwDecodingError(column, DatabaseValue());
      }
    }
    return decodeDatabaseValue<T>(values_[*index], column);
  }

  friend bool operator==(const Row& a, const Row& b) {
    return a.values_ == b.values_ && a.columnNames() == b.columnNames();
  }

 private:
  [[nodiscard]] std::string_view columnName(std::size_t index) const;

  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<DatabaseValue> values_;
};

}  // namespace ravo
