#pragma once
// A Gregorian calendar in a time zone, for counting days ("today", "the last
// seven days") and for the first instants of years, months and days. Days
// follow the zone's wall clock, so a day across a daylight-saving change is
// 23 or 25 hours long. A plain value (it holds the zone id); thread-safe.
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Database/DatabaseDate.h"

namespace ravo {

class Calendar {
 public:
  // The calendar of the process's time zone (TZ, else the system's).
  [[nodiscard]] static Calendar current();
  [[nodiscard]] static Calendar utc();
  // A calendar in an IANA zone ("Europe/Berlin"); nothing for an unknown id.
  [[nodiscard]] static std::optional<Calendar> inTimeZone(std::string_view zoneID);

  [[nodiscard]] const std::string& timeZoneID() const { return zoneID_; }

  // The first instant of the day that contains `date`, moved by `days` days
  // in this calendar. Nothing when the calendar cannot form the date.
  [[nodiscard]] std::optional<WideDate> startOfDay(WideDate date, int days = 0) const;

  // The first instant of year-month-day (month and day from 1). Nothing when
  // it cannot be formed.
  [[nodiscard]] std::optional<WideDate> startOf(int year, int month, int day) const;

  enum class Unit { day, month, year };
  // date moved by `count` units in this calendar; nothing when it cannot be formed.
  [[nodiscard]] std::optional<WideDate> adding(WideDate date, Unit unit, int count) const;
  // The calendar year of an instant in this calendar.
  [[nodiscard]] std::optional<int> year(WideDate date) const;

  friend bool operator==(const Calendar&, const Calendar&) = default;

 private:
  explicit Calendar(std::string zoneID) : zoneID_(std::move(zoneID)) {}
  std::string zoneID_;
};

// The stand-ins for dates a calendar cannot form: 0001-01-01 and 4001-01-01,
// both at midnight UTC.
[[nodiscard]] WideDate distantPast();
[[nodiscard]] WideDate distantFuture();

}  // namespace ravo
