#include "RavoNotesCore/Database/DatabaseDate.h"

#include <cstdio>

namespace ravo {
namespace {

using namespace std::chrono;

struct Fields {
  int year = 1970;
  unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0, millisecond = 0;
};

Fields split(WideDate ms) {
  auto dayPoint = floor<days>(ms);
  year_month_day ymd{dayPoint};
  auto timeOfDay = ms - dayPoint;
  Fields f;
  f.year = int(ymd.year());
  f.month = unsigned(ymd.month());
  f.day = unsigned(ymd.day());
  auto total = timeOfDay.count();
  f.millisecond = unsigned(total % 1000);
  total /= 1000;
  f.second = unsigned(total % 60);
  total /= 60;
  f.minute = unsigned(total % 60);
  f.hour = unsigned(total / 60);
  return f;
}

std::string format(WideDate date, char separator, bool zulu) {
  Fields f = split(date);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u%c%02u:%02u:%02u.%03u%s", f.year, f.month, f.day, separator,
                f.hour, f.minute, f.second, f.millisecond, zulu ? "Z" : "");
  return buffer;
}

// A tiny cursor over the text for strict fixed-width parsing.
struct Reader {
  std::string_view text;
  std::size_t at = 0;
  bool done() const { return at >= text.size(); }
  bool digits(std::size_t count, int& out) {
    if (at + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
      char c = text[at + i];
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    at += count;
    out = value;
    return true;
  }
  bool literal(char c) {
    if (at < text.size() && text[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
};

std::optional<Date> makeDate(int year, int month, int day, int hour, int minute, int second, int millis,
                             int offsetMinutes) {
  year_month_day ymd{std::chrono::year{year}, std::chrono::month{unsigned(month)}, std::chrono::day{unsigned(day)}};
  if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  sys_days dayPoint{ymd};
  auto point = time_point_cast<milliseconds>(dayPoint) + hours{hour} + minutes{minute} + seconds{second} +
               milliseconds{millis} - minutes{offsetMinutes};
  return time_point_cast<Date::duration>(point);
}

// Parses both forms; `iso` requires the "T" separator to be accepted as well
// as a space and allows a zone offset.
std::optional<Date> parse(std::string_view text, bool allowOffset) {
  Reader r{text};
  int year, month, day, hour = 0, minute = 0, second = 0, millis = 0;
  if (!r.digits(4, year) || !r.literal('-') || !r.digits(2, month) || !r.literal('-') || !r.digits(2, day)) {
    return std::nullopt;
  }
  if (r.done()) return makeDate(year, month, day, 0, 0, 0, 0, 0);
  if (!r.literal(' ') && !r.literal('T')) return std::nullopt;
  if (!r.digits(2, hour) || !r.literal(':') || !r.digits(2, minute)) return std::nullopt;
  if (r.literal(':')) {
    if (!r.digits(2, second)) return std::nullopt;
    if (r.literal('.')) {
      int scale = 100;
      std::size_t count = 0;
      while (!r.done() && r.text[r.at] >= '0' && r.text[r.at] <= '9') {
        millis += (r.text[r.at] - '0') * scale;
        scale /= 10;
        ++r.at;
        ++count;
      }
      if (count == 0) return std::nullopt;
    }
  }
  int offset = 0;
  if (r.literal('Z')) {
  } else if (allowOffset && !r.done() && (r.text[r.at] == '+' || r.text[r.at] == '-')) {
    int sign = r.text[r.at] == '-' ? -1 : 1;
    ++r.at;
    int oh, om = 0;
    if (!r.digits(2, oh)) return std::nullopt;
    r.literal(':');
    if (!r.done() && !r.digits(2, om)) return std::nullopt;
    offset = sign * (oh * 60 + om);
  }
  if (!r.done()) return std::nullopt;
  return makeDate(year, month, day, hour, minute, second, millis, offset);
}

}  // namespace

std::string formatDatabaseDate(Date date) {
  return format(wideDate(date), ' ', false);
}

std::string formatDatabaseDate(WideDate date) {
  return format(date, ' ', false);
}

std::optional<Date> parseDatabaseDate(std::string_view text) {
  return parse(text, false);
}

std::string formatISO8601(Date date) {
  return format(wideDate(date), 'T', true);
}

std::optional<Date> parseISO8601(std::string_view text) {
  return parse(text, true);
}

std::int64_t millisecondsSince1970(Date date) {
  return floor<milliseconds>(date).time_since_epoch().count();
}

Date dateFromMilliseconds(std::int64_t value) {
  return time_point_cast<Date::duration>(sys_time<milliseconds>{milliseconds{value}});
}

Date millisecondDate(Date date) {
  auto nanoseconds = duration_cast<std::chrono::nanoseconds>(date.time_since_epoch()).count();
  std::int64_t whole = nanoseconds >= 0 ? (nanoseconds + 500'000) / 1'000'000 : -((-nanoseconds + 500'000) / 1'000'000);
  return Date(duration_cast<Date::duration>(milliseconds(whole)));
}

WideDate wideDate(Date date) {
  return floor<milliseconds>(date);
}

}  // namespace ravo
