#pragma once
// Building SQL text together with its arguments.
//
// An SQLFragment is a piece of SQL and the values of its "?" placeholders, in
// order. Fragments are joined and appended so that the arguments always follow
// the placeholders; values a user typed go in as arguments only, never as
// text. The search compiler and the list queries assemble their statements
// with it.
//
//   SQLFragment where = SQLFragment("n.location = ?", {"notes"});
//   where += SQLFragment(" AND n.title = ?", {title});
//   db.fetchAll("SELECT id FROM note n WHERE " + where.sql, where.arguments);
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/DatabaseValue.h"

namespace ravo {

struct SQLFragment {
  std::string sql;
  StatementArguments arguments;

  SQLFragment() = default;
  SQLFragment(std::string sql) : sql(std::move(sql)) {}
  SQLFragment(const char* sql) : sql(sql) {}
  SQLFragment(std::string sql, StatementArguments arguments) : sql(std::move(sql)), arguments(std::move(arguments)) {}

  // Appends text with no arguments.
  SQLFragment& append(std::string_view text) {
    sql += text;
    return *this;
  }
  SQLFragment& append(const char* text) { return append(std::string_view(text)); }
  SQLFragment& append(const std::string& text) { return append(std::string_view(text)); }
  // Appends text with one placeholder's value.
  SQLFragment& append(std::string_view text, DatabaseValue argument) {
    sql += text;
    arguments.push_back(std::move(argument));
    return *this;
  }
  SQLFragment& append(const SQLFragment& other) {
    sql += other.sql;
    arguments.insert(arguments.end(), other.arguments.begin(), other.arguments.end());
    return *this;
  }
  SQLFragment& operator+=(const SQLFragment& other) { return append(other); }
  friend SQLFragment operator+(SQLFragment a, const SQLFragment& b) { return a += b; }

  // "(" + fragment + ")".
  [[nodiscard]] SQLFragment parenthesized() const { return SQLFragment("(") + *this + SQLFragment(")"); }

  [[nodiscard]] bool empty() const { return sql.empty(); }

  // The fragments joined with a separator (no parentheses added).
  [[nodiscard]] static SQLFragment joined(const std::vector<SQLFragment>& parts, std::string_view separator);

  // Placeholders for a list of values: "?, ?, ?" with the values.
  [[nodiscard]] static SQLFragment placeholders(const StatementArguments& values);

  // A text quoted as an SQL string literal, with inner quotes doubled. Only for
  // fixed texts of the program (identifiers, keys); user input is bound.
  [[nodiscard]] static std::string quotedLiteral(std::string_view text);
};

}  // namespace ravo
