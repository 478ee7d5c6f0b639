#pragma once
// The library's date text: "yyyy-MM-dd HH:mm:ss.SSS" in UTC, Gregorian, three
// fraction digits (for example "2024-03-09 17:05:00.250"). Every date the
// toolkit binds or encodes takes this form, so SQL may compare, order and read
// date columns as text (julianday() reads it too).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace ravo {

using Date = std::chrono::system_clock::time_point;
// An instant with millisecond precision, for calendar arithmetic that may
// reach years the system clock cannot hold (its nanoseconds end in 2262):
// the years 1 to 9999 of date searches, and the distant past and future.
using WideDate = std::chrono::sys_time<std::chrono::milliseconds>;

// Whole milliseconds, rounded half away from zero (the precision the store keeps).
[[nodiscard]] Date millisecondDate(Date date);
// A date cut to whole milliseconds (toward the past).
[[nodiscard]] WideDate wideDate(Date date);

// Formats a date, dropping any fraction below a millisecond (toward the past).
[[nodiscard]] std::string formatDatabaseDate(Date date);
[[nodiscard]] std::string formatDatabaseDate(WideDate date);

// Reads "yyyy-MM-dd HH:mm:ss.SSS", also with fewer or no fraction digits, with
// "T" in place of the space, with a trailing "Z", or as the date alone
// ("yyyy-MM-dd", midnight UTC). Returns nothing for any other text.
[[nodiscard]] std::optional<Date> parseDatabaseDate(std::string_view text);

// ISO 8601 with milliseconds in UTC ("2024-03-09T17:05:00.250Z"), the form of
// dates in JSON records.
[[nodiscard]] std::string formatISO8601(Date date);
// Reads ISO 8601 in UTC or with a numeric offset, with or without fraction.
[[nodiscard]] std::optional<Date> parseISO8601(std::string_view text);

// Whole milliseconds since 1970-01-01 UTC, and back.
[[nodiscard]] std::int64_t millisecondsSince1970(Date date);
[[nodiscard]] Date dateFromMilliseconds(std::int64_t milliseconds);

}  // namespace ravo
