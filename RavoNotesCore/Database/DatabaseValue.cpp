#include "RavoNotesCore/Database/DatabaseValue.h"

#include <cmath>
#include <cstdio>

namespace ravo {

std::string DatabaseValue::debugDescription() const {
  switch (type()) {
    case Type::null:
      return "NULL";
    case Type::integer:
      return std::to_string(*integer());
    case Type::real: {
      char buffer[40];
      std::snprintf(buffer, sizeof buffer, "%.17g", *real());
      return buffer;
    }
    case Type::text: {
      std::string out = "'";
      for (char c : *text()) {
        if (c == '\'') out += '\'';
        out += c;
      }
      return out + "'";
    }
    case Type::blob: {
      static const char* hex = "0123456789abcdef";
      std::string out = "x'";
      for (auto b : *blob()) {
        out += hex[b >> 4];
        out += hex[b & 15];
      }
      return out + "'";
    }
  }
  return "?";
}

std::optional<std::int64_t> DatabaseValueConvertible<std::int64_t>::decode(const DatabaseValue& value) {
  if (auto i = value.integer()) return *i;
  if (auto r = value.real()) {
    // Only a real that holds an exact integer in range converts.
    if (std::isfinite(*r) && *r == std::trunc(*r) && *r >= -9.2e18 && *r <= 9.2e18) return std::int64_t(*r);
  }
  return std::nullopt;
}

std::optional<int> DatabaseValueConvertible<int>::decode(const DatabaseValue& value) {
  auto wide = DatabaseValueConvertible<std::int64_t>::decode(value);
  if (!wide || *wide < INT32_MIN || *wide > INT32_MAX) return std::nullopt;
  return int(*wide);
}

std::optional<bool> DatabaseValueConvertible<bool>::decode(const DatabaseValue& value) {
  if (auto i = value.integer()) return *i != 0;
  if (auto r = value.real()) return *r != 0;
  return std::nullopt;
}

std::optional<double> DatabaseValueConvertible<double>::decode(const DatabaseValue& value) {
  if (auto r = value.real()) return *r;
  if (auto i = value.integer()) return double(*i);
  return std::nullopt;
}

std::optional<std::string> DatabaseValueConvertible<std::string>::decode(const DatabaseValue& value) {
  if (auto t = value.text()) return *t;
  if (auto b = value.blob()) return std::string(b->begin(), b->end());
  return std::nullopt;
}

std::optional<Blob> DatabaseValueConvertible<Blob>::decode(const DatabaseValue& value) {
  if (auto b = value.blob()) return *b;
  if (auto t = value.text()) return Blob(t->begin(), t->end());
  return std::nullopt;
}

std::optional<Date> DatabaseValueConvertible<Date>::decode(const DatabaseValue& value) {
  if (auto t = value.text()) {
    if (auto date = parseDatabaseDate(*t)) return date;
    return parseISO8601(*t);
  }
  double seconds;
  if (auto i = value.integer()) {
    seconds = double(*i);
  } else if (auto r = value.real()) {
    seconds = *r;
  } else {
    return std::nullopt;
  }
  if (!std::isfinite(seconds)) return std::nullopt;
  return dateFromMilliseconds(std::int64_t(std::llround(seconds * 1000.0)));
}

}  // namespace ravo
