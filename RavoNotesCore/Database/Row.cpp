#include "RavoNotesCore/Database/Row.h"

#include <strings.h>

namespace ravo {

namespace detail {
void throwDecodingError(std::string_view column, const DatabaseValue& value) {
  throw DatabaseError(DatabaseError::Kind::decoding,
                      "could not decode column " + std::string(column) + " from value " + value.debugDescription());
}
}  // namespace detail

Row::Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<DatabaseValue> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

const std::vector<std::string>& Row::columnNames() const {
  static const std::vector<std::string> none;
  return columns_ ? *columns_ : none;
}

std::optional<std::size_t> Row::indexOf(std::string_view column) const {
  const auto& names = columnNames();
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == column) return i;
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i].size() == column.size() && strncasecmp(names[i].data(), column.data(), column.size()) == 0) {
      return i;
    }
  }
  return std::nullopt;
}

std::string_view Row::columnName(std::size_t index) const {
  const auto& names = columnNames();
  if (index < names.size()) return names[index];
  return "?";
}

}  // namespace ravo
