#include "RavoNotesCore/Search/DateFilter.h"

#include <unicode/calendar.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uloc.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace ravo {
namespace {

bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool allAsciiDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!isAsciiDigit(c)) return false;
  }
  return true;
}

// Pieces are at most eight digits here, so this cannot overflow.
int decimalValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

icu::Locale icuLocale(std::string_view identifier) {
  std::string id(identifier);
  if (id.find('-') != std::string::npos && id.find('_') == std::string::npos) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale tagged = icu::Locale::forLanguageTag(id, status);
    if (U_SUCCESS(status)) return tagged;
  }
  return icu::Locale::createCanonical(id.c_str());
}

std::unique_ptr<icu::GregorianCalendar> utcGregorian(UErrorCode& status) {
  auto calendar = std::make_unique<icu::GregorianCalendar>(*icu::TimeZone::getGMT(), icu::Locale::getRoot(), status);
  if (U_FAILURE(status)) return nullptr;
  return calendar;
}

// The numeric year-month-day pattern of a locale ("M/d/y" for US English,
// "d.M.y" for German). Building a pattern generator is costly, so patterns are
// kept per locale; the set of locales a process meets is small.
std::optional<icu::UnicodeString> yearMonthDayPattern(std::string_view locale) {
  static std::mutex mutex;
  static std::map<std::string, icu::UnicodeString, std::less<>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  if (auto found = cache.find(locale); found != cache.end()) return found->second;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(icuLocale(locale), status));
  if (U_FAILURE(status) || !generator) return std::nullopt;
  icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("yMd"), status);
  if (U_FAILURE(status)) return std::nullopt;
  if (cache.size() > 64) cache.clear();
  cache.emplace(std::string(locale), pattern);
  return pattern;
}

std::optional<DateFilter> parseWithLocale(std::string_view text, std::string_view locale, DateComparison comparison) {
  bool hasDigit = false;
  for (char c : text) hasDigit = hasDigit || isAsciiDigit(c);
  if (!hasDigit) return std::nullopt;
  std::optional<icu::UnicodeString> pattern = yearMonthDayPattern(locale);
  if (!pattern) return std::nullopt;

  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(*pattern, icu::Locale("en_US_POSIX"), status);
  std::unique_ptr<icu::GregorianCalendar> calendar = utcGregorian(status);
  if (U_FAILURE(status) || !calendar) return std::nullopt;
  format.adoptCalendar(calendar.release());
  format.setLenient(false);
  format.setBooleanAttribute(UDAT_PARSE_ALLOW_WHITESPACE, false, status);
  format.setBooleanAttribute(UDAT_PARSE_ALLOW_NUMERIC, false, status);
  format.setBooleanAttribute(UDAT_PARSE_PARTIAL_LITERAL_MATCH, false, status);
  format.setBooleanAttribute(UDAT_PARSE_MULTIPLE_PATTERNS_FOR_MATCH, false, status);
  if (U_FAILURE(status)) return std::nullopt;

  icu::UnicodeString input =
      icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Parse into a calendar of our own so the fields come back without a trip
  // through an instant.
  std::unique_ptr<icu::GregorianCalendar> result = utcGregorian(status);
  if (U_FAILURE(status) || !result) return std::nullopt;
  result->clear();
  result->setLenient(false);  // "2/30/2024" must fail, not roll over into March
  icu::ParsePosition position(0);
  format.parse(input, *result, position);
  // The whole text must be the date, as a strict formatter demands.
  if (position.getErrorIndex() >= 0 || position.getIndex() != input.length()) return std::nullopt;
  int32_t year = result->get(UCAL_EXTENDED_YEAR, status);
  int32_t month = result->get(UCAL_MONTH, status) + 1;
  int32_t day = result->get(UCAL_DATE, status);
  if (U_FAILURE(status)) return std::nullopt;
  if (year < 1000 || year > 9999 || !isGregorianDate(year, month, day)) return std::nullopt;
  return DateFilter{comparison, year, month, day};
}

}  // namespace

std::string_view rawValue(DateComparison comparison) {
  switch (comparison) {
    case DateComparison::on:
      return "";
    case DateComparison::before:
      return "<";
    case DateComparison::after:
      return ">";
  }
  return "";
}

std::string DateFilter::text() const {
  std::string out(rawValue(comparison));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d", year);
  out += buffer;
  if (month) {
    std::snprintf(buffer, sizeof buffer, "-%02d", *month);
    out += buffer;
    if (day) {
      std::snprintf(buffer, sizeof buffer, "-%02d", *day);
      out += buffer;
    }
  }
  return out;
}

bool isGregorianDate(int year, int month, int day) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::GregorianCalendar> calendar = utcGregorian(status);
  if (!calendar) return false;
  calendar->clear();
  calendar->setLenient(true);
  calendar->set(year, month - 1, day);
  int32_t gotYear = calendar->get(UCAL_EXTENDED_YEAR, status);
  int32_t gotMonth = calendar->get(UCAL_MONTH, status) + 1;
  int32_t gotDay = calendar->get(UCAL_DATE, status);
  return U_SUCCESS(status) && gotYear == year && gotMonth == month && gotDay == day;
}

std::optional<DateFilter> DateFilter::parse(std::string_view text, std::string_view locale) {
  DateComparison comparison = DateComparison::on;
  if (!text.empty() && (text.front() == '<' || text.front() == '>')) {
    comparison = text.front() == '<' ? DateComparison::before : DateComparison::after;
    text.remove_prefix(1);
  }
  // The time of an ISO 8601 stamp ("2024-05-01t10:30") does not count.
  if (std::size_t t = text.find('t'); t != std::string_view::npos) text = text.substr(0, t);

  std::vector<std::string_view> pieces;
  bool sawDash = false;
  bool sawSlash = false;
  std::size_t begin = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == '-' || text[i] == '/') {
      pieces.push_back(text.substr(begin, i - begin));
      if (i < text.size()) (text[i] == '-' ? sawDash : sawSlash) = true;
      begin = i + 1;
    }
  }
  bool numeric = !(sawDash && sawSlash);
  for (std::string_view piece : pieces) numeric = numeric && allAsciiDigits(piece);
  if (!numeric) return parseWithLocale(text, locale, comparison);

  for (std::string_view piece : pieces) {
    if (piece.size() >= 9) return std::nullopt;
  }
  auto yearOnly = [&](int year) -> std::optional<DateFilter> {
    if (year < 1 || year > 9999) return std::nullopt;
    return DateFilter{comparison, year, std::nullopt, std::nullopt};
  };
  auto yearMonth = [&](int year, int month) -> std::optional<DateFilter> {
    if (year < 1 || year > 9999 || month < 1 || month > 12) return std::nullopt;
    return DateFilter{comparison, year, month, std::nullopt};
  };
  auto fullDate = [&](int year, int month, int day) -> std::optional<DateFilter> {
    if (!isGregorianDate(year, month, day)) return std::nullopt;
    return DateFilter{comparison, year, month, day};
  };
  auto isShort = [](std::string_view piece) { return piece.size() == 1 || piece.size() == 2; };

  if (pieces.size() == 1 && pieces[0].size() == 8) {
    std::string_view p = pieces[0];
    return fullDate(decimalValue(p.substr(0, 4)), decimalValue(p.substr(4, 2)), decimalValue(p.substr(6, 2)));
  }
  if (pieces.size() == 1 && pieces[0].size() == 4) return yearOnly(decimalValue(pieces[0]));
  if (pieces.size() == 2 && pieces[0].size() == 4 && isShort(pieces[1])) {
    return yearMonth(decimalValue(pieces[0]), decimalValue(pieces[1]));
  }
  if (pieces.size() == 2 && isShort(pieces[0]) && pieces[1].size() == 4) {
    return yearMonth(decimalValue(pieces[1]), decimalValue(pieces[0]));
  }
  if (pieces.size() == 3 && pieces[0].size() == 4 && isShort(pieces[1]) && isShort(pieces[2])) {
    return fullDate(decimalValue(pieces[0]), decimalValue(pieces[1]), decimalValue(pieces[2]));
  }
  return parseWithLocale(text, locale, comparison);
}

std::string currentLocaleIdentifier() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string_view v(value);
    if (v == "C" || v == "POSIX" || v.rfind("C.", 0) == 0) break;
    return icu::Locale::createCanonical(value).getName();
  }
  return "en_US_POSIX";
}

}  // namespace ravo
