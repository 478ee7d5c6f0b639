#include <gtest/gtest.h>

#include <cstdlib>

#include "RavoNotesCore/Search/DateFilter.h"

namespace ravo {
namespace {

std::string read(std::string_view text, std::string_view locale = "en_US") {
  std::optional<DateFilter> filter = DateFilter::parse(text, locale);
  return filter ? filter->text() : "none";
}

TEST(DateFilterTest, ReadsNumericFormsAndLocaleFallback) {
  struct Case {
    const char* text;
    const char* locale;
    const char* expected;
  };
  const Case cases[] = {
      {"2024", "en_US", "2024"},
      {"9999", "en_US", "9999"},
      {"0001", "en_US", "0001"},
      {"<2024", "en_US", "<2024"},
      {">2024-5", "en_US", ">2024-05"},
      {"12/2024", "en_US", "2024-12"},
      {"2024-12-31t23:59:59z", "en_US", "2024-12-31"},
      {"2024-1-2", "en_US", "2024-01-02"},
      {"20241231", "en_US", "2024-12-31"},
      {"20241301", "en_US", "none"},
      {"2024-0", "en_US", "none"},
      {"0-2024", "en_US", "none"},
      {"2024-5-", "en_US", "none"},  // an empty piece leaves the numeric forms; no locale date either
      {"<", "en_US", "none"},
      {"<<2024", "en_US", "none"},
      {"2024-123", "en_US", "none"},    // not a numeric shape, and no US date
      {"1900-02-29", "en_US", "none"},  // not a leap year
      {"2000-02-29", "en_US", "2000-02-29"},
      {"1582-10-10", "en_US", "none"},  // the days the calendar reform skipped
      {"05/01/2024", "en_US", "2024-05-01"},
      {"05/01/2024", "en_GB", "2024-01-05"},
      {"1.5.2024", "de_DE", "2024-05-01"},
      {"1.5.2024", "de_DE.UTF-8", "2024-05-01"},
      {"2024/5/1", "ja_JP", "2024-05-01"},
      {"5/1/999", "en_US", "none"},
      {"5/1/2024x", "en_US", "none"},  // strict: the whole text must be the date
      {"x5/1/2024", "en_US", "none"},
      {"13/1/2024", "en_US", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + c.locale);
    EXPECT_EQ(read(c.text, c.locale), c.expected);
  }
}

TEST(DateFilterTest, TextPadsYearMonthAndDay) {
  EXPECT_EQ((DateFilter{DateComparison::on, 33, std::nullopt, std::nullopt}).text(), "0033");
  EXPECT_EQ((DateFilter{DateComparison::after, 2024, 5, std::nullopt}).text(), ">2024-05");
  EXPECT_EQ((DateFilter{DateComparison::before, 2024, 5, 1}).text(), "<2024-05-01");
}

TEST(DateFilterTest, CurrentLocaleComesFromTheEnvironment) {
  const char* saved[3] = {std::getenv("LC_ALL"), std::getenv("LC_TIME"), std::getenv("LANG")};
  std::string copies[3];
  for (int i = 0; i < 3; ++i) copies[i] = saved[i] ? saved[i] : "";
  unsetenv("LC_ALL");
  setenv("LC_TIME", "de_DE.UTF-8", 1);
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(currentLocaleIdentifier(), "de_DE");
  setenv("LC_ALL", "C", 1);
  EXPECT_EQ(currentLocaleIdentifier(), "en_US_POSIX");
  const char* names[3] = {"LC_ALL", "LC_TIME", "LANG"};
  for (int i = 0; i < 3; ++i) {
    if (saved[i]) {
      setenv(names[i], copies[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
}

}  // namespace
}  // namespace ravo
