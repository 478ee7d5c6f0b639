#pragma once
// The date part of the date keywords of the search language: "@date(2024-05)",
// "@cdate(<2024-05-01)" and their spellings in other languages.
//
// A DateFilter names a year, a month of a year or a day of a month, with a
// comparison. Whatever produces one keeps 1 <= year <= 9999 and
// 1 <= month <= 12; `day` is present only together with `month` and is a real
// day of that month in the Gregorian calendar.
#include <optional>
#include <string>
#include <string_view>

namespace ravo {

enum class DateComparison { on, before, after };

// The stored raw value: "" for on, "<" for before, ">" for after.
[[nodiscard]] std::string_view rawValue(DateComparison comparison);

struct DateFilter {
  DateComparison comparison = DateComparison::on;
  int year = 1;
  std::optional<int> month;
  std::optional<int> day;

  friend bool operator==(const DateFilter&, const DateFilter&) = default;

  // The date text: the comparison's raw value, the year as at least four
  // digits, then "-MM" and "-DD" when present ("2024-05-01", "<2024", ">2023-12").
  [[nodiscard]] std::string text() const;

  // Reads the text between a date keyword's parentheses, already lower-cased.
  // Numeric forms (2024, 2024-5, 5/2024, 20240501, 2024/05/01, anything after a
  // "t" ignored) are read directly; any other text containing an ASCII digit is
  // read with the numeric year-month-day format of `locale` (an ICU or BCP 47
  // locale identifier, such as "en_US" or "de-DE"), strictly, in the Gregorian
  // calendar and UTC. Returns nothing when the text is no date. Thread-safe.
  [[nodiscard]] static std::optional<DateFilter> parse(std::string_view text, std::string_view locale);
};

// True when year-month-day names a real day in the Gregorian calendar (with
// its historical switch from the Julian calendar), for years 1 to 9999.
[[nodiscard]] bool isGregorianDate(int year, int month, int day);

// The user's locale for reading dates, as an ICU locale identifier: the
// process's default locale, which ICU takes from LC_ALL, LC_TIME... and LANG.
[[nodiscard]] std::string currentLocaleIdentifier();

}  // namespace ravo
