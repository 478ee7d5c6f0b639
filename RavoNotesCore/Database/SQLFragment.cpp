#include "RavoNotesCore/Database/SQLFragment.h"

namespace ravo {

SQLFragment SQLFragment::joined(const std::vector<SQLFragment>& parts, std::string_view separator) {
  SQLFragment result;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) result.append(separator);
    result.append(parts[i]);
  }
  return result;
}

SQLFragment SQLFragment::placeholders(const StatementArguments& values) {
  SQLFragment result;
  for (std::size_t i = 0; i < values.size(); ++i) result.append(i == 0 ? "?" : ", ?", values[i]);
  return result;
}

std::string SQLFragment::quotedLiteral(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

}  // namespace ravo
