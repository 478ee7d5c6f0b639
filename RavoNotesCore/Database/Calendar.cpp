#include "RavoNotesCore/Database/Calendar.h"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace ravo {

namespace {

std::unique_ptr<icu::GregorianCalendar> makeCalendar(const std::string& zoneID) {
  UErrorCode status = U_ZERO_ERROR;
  icu::TimeZone* zone = icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zoneID));
  auto calendar = std::make_unique<icu::GregorianCalendar>(zone, status);  // adopts the zone
  if (U_FAILURE(status)) return nullptr;
  calendar->setLenient(true);
  return calendar;
}

UDate toUDate(WideDate date) {
  return UDate(date.time_since_epoch().count());
}

std::optional<WideDate> fromUDate(UDate value) {
  if (!std::isfinite(value)) return std::nullopt;
  return WideDate(std::chrono::milliseconds(std::int64_t(std::llround(value))));
}

}  // namespace

Calendar Calendar::current() {
  std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
  icu::UnicodeString id;
  zone->getID(id);
  std::string text;
  id.toUTF8String(text);
  return Calendar(text);
}

Calendar Calendar::utc() {
  return Calendar("UTC");
}

std::optional<Calendar> Calendar::inTimeZone(std::string_view zoneID) {
  std::unique_ptr<icu::TimeZone> zone(
      icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(zoneID.data(), zoneID.size()))));
  if (!zone || *zone == icu::TimeZone::getUnknown()) return std::nullopt;
  return Calendar(std::string(zoneID));
}

std::optional<WideDate> Calendar::startOfDay(WideDate date, int days) const {
  auto calendar = makeCalendar(zoneID_);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(toUDate(date), status);
  int year = calendar->get(UCAL_EXTENDED_YEAR, status);
  int month = calendar->get(UCAL_MONTH, status);
  int day = calendar->get(UCAL_DATE, status);
  if (U_FAILURE(status)) return std::nullopt;
  calendar->clear();
  calendar->set(UCAL_EXTENDED_YEAR, year);
  calendar->set(UCAL_MONTH, month);
  calendar->set(UCAL_DATE, day);
  calendar->add(UCAL_DATE, days, status);
  UDate result = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromUDate(result);
}

std::optional<WideDate> Calendar::startOf(int year, int month, int day) const {
  auto calendar = makeCalendar(zoneID_);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  calendar->clear();
  calendar->set(UCAL_EXTENDED_YEAR, year);
  calendar->set(UCAL_MONTH, month - 1);
  calendar->set(UCAL_DATE, day);
  UDate result = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromUDate(result);
}

std::optional<WideDate> Calendar::adding(WideDate date, Unit unit, int count) const {
  auto calendar = makeCalendar(zoneID_);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(toUDate(date), status);
  UCalendarDateFields field = unit == Unit::day ? UCAL_DATE : unit == Unit::month ? UCAL_MONTH : UCAL_EXTENDED_YEAR;
  calendar->add(field, count, status);
  UDate result = calendar->getTime(status);
  if (U_FAILURE(status)) return std::nullopt;
  return fromUDate(result);
}

std::optional<int> Calendar::year(WideDate date) const {
  auto calendar = makeCalendar(zoneID_);
  if (!calendar) return std::nullopt;
  UErrorCode status = U_ZERO_ERROR;
  calendar->setTime(toUDate(date), status);
  int year = calendar->get(UCAL_EXTENDED_YEAR, status);
  if (U_FAILURE(status)) return std::nullopt;
  return year;
}

WideDate distantPast() {
  using namespace std::chrono;
  return floor<milliseconds>(sys_days{year{1} / January / 1});
}

WideDate distantFuture() {
  using namespace std::chrono;
  return floor<milliseconds>(sys_days{year{4001} / January / 1});
}

}  // namespace ravo
