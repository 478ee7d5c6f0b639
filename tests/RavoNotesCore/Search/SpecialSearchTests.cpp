#include <gtest/gtest.h>

#include <set>

#include "RavoNotesCore/Search/SearchParser.h"
#include "RavoNotesCore/Search/SpecialSearch.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

using Kind = SpecialSearch::Kind;

std::string parsed(std::string_view word, std::string_view locale = "en_US") {
  std::optional<SpecialSearch> special = SpecialSearch::parse(word, locale);
  return special ? special->canonical() : "none";
}

TEST(SpecialSearchTest, KeywordTableHasNinetyEightDistinctLowerCaseSpellings) {
  std::set<std::string_view> seen;
  for (const SpecialSearch::Spelling& spelling : SpecialSearch::spellings()) {
    SCOPED_TRACE(spelling.text);
    EXPECT_TRUE(seen.insert(spelling.text).second);
    EXPECT_EQ(unicode::nfc(unicode::lowercased(spelling.text)), spelling.text);
    EXPECT_EQ(SpecialSearch::parse("@" + std::string(spelling.text), "en_US"), SpecialSearch(spelling.kind));
  }
  EXPECT_EQ(seen.size(), 98u);
}

TEST(SpecialSearchTest, ReadsKeywordsInEveryLanguageAndCase) {
  struct Case {
    const char* word;
    const char* canonical;
  };
  const Case cases[] = {
      {"@Today", "@today"},
      {"@TODAY", "@today"},
      {"@今天", "@today"},
      {"@сегодня", "@today"},
      {"@СЕГОДНЯ", "@today"},
      {"@오늘", "@today"},
      {"@Залокировано", "@locked"},
      {"@WIKI連結", "@wikilinks"},
      {"@Wikiリンク", "@wikilinks"},
      {"@읽는시간", "@wikilinks"},
      {"@ReadOnly", "@readonly"},
      {"@ctoday", "@ctoday"},
      {"@今日作成されました", "@ctoday"},
      {"@ピン留めしました", "@pinned"},
      {"@ocr", "@ocr"},
      {"@unknown", "none"},
      {"today", "none"},
      {"@", "none"},
      {"@ today", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(parsed(c.word), c.canonical);
  }
}

TEST(SpecialSearchTest, ReadsDayCounts) {
  struct Case {
    const char* word;
    const char* canonical;
  };
  const Case cases[] = {
      {"@last0days", "@last0days"},
      {"@last7days", "@last7days"},
      {"@LAST007DAYS", "@last7days"},
      {"@last1000000days", "@last1000000days"},
      {"@last1000001days", "none"},
      {"@last99999999999999999999999days", "none"},
      {"@lastdays", "none"},
      {"@lastxdays", "none"},
      {"@last七days", "none"},  // numeral words only in the Chinese rows
      {"@前七天", "@last7days"},
      {"@前十五天", "@last15days"},
      {"@前二十一天", "@last21days"},
      {"@前三百天", "@last300days"},
      {"@前十天", "@last10days"},
      {"@前一百零五天", "@last105days"},
      {"@前两千天", "@last2000days"},
      {"@前3天", "@last3days"},
      {"@前天", "none"},
      {"@前x天", "none"},
      {"@過去3日間", "@last3days"},
      {"@過去三天", "@last3days"},
      {"@과거7일", "@last7days"},
      {"@과거칠일", "none"},
      {"@посл5дн", "@last5days"},
      {"@created30days", "@created30days"},
      {"@已创建2天", "@created2days"},
      {"@已建立2天", "@created2days"},
      {"@已创建两天", "none"},
      {"@생성됨7일", "@created7days"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(parsed(c.word), c.canonical);
  }
}

TEST(SpecialSearchTest, LongNumeralRunsStopAtTheLargestDayCount) {
  auto thousands = [](int count) {
    std::string word = "@前";
    for (int i = 0; i < count; ++i) word += "千";
    return word + "天";
  };
  EXPECT_EQ(parsed(thousands(1000)), "@last1000000days");
  EXPECT_EQ(parsed(thousands(1001)), "none");
  EXPECT_EQ(parsed(thousands(200000)), "none");
}

TEST(SpecialSearchTest, ReadsDateKeywords) {
  struct Case {
    const char* word;
    const char* locale;
    const char* canonical;
  };
  const Case cases[] = {
      {"@date(2024)", "en_US", "@date(2024)"},
      {"@date(2024-5)", "en_US", "@date(2024-05)"},
      {"@date(5/2024)", "en_US", "@date(2024-05)"},
      {"@date(20240501)", "en_US", "@date(2024-05-01)"},
      {"@date(2024/05/01)", "en_US", "@date(2024-05-01)"},
      {"@date(<2024-05-01T08:00)", "en_US", "@date(<2024-05-01)"},
      {"@DATE(>2023-12)", "en_US", "@date(>2023-12)"},
      {"@date(202405)", "en_US", "none"},
      {"@date(2023-02-29)", "en_US", "none"},
      {"@date(2024-02-29)", "en_US", "@date(2024-02-29)"},
      {"@date(2024-13)", "en_US", "none"},
      {"@date(0000)", "en_US", "none"},
      {"@date(0033)", "en_US", "@date(0033)"},
      {"@date()", "en_US", "none"},
      {"@date(2024-05/01)", "en_US", "none"},
      {"@date(123456789)", "en_US", "none"},
      {"@date(5/1/2024)", "en_US", "@date(2024-05-01)"},
      {"@date(1.5.2024)", "de_DE", "@date(2024-05-01)"},
      {"@date(1.5.2024)", "de-DE", "@date(2024-05-01)"},
      {"@date(1.5.2024)", "en_US", "none"},
      {"@date(2/30/2024)", "en_US", "none"},
      {"@date(5/1/0999)", "en_US", "none"},
      {"@date(may)", "en_US", "none"},
      {"@cdate(2024)", "en_US", "@cdate(2024)"},
      {"@cdate(>2024-05)", "en_US", "@cdate(>2024-05)"},
      {"@日期（2024-05-01）", "en_US", "@date(2024-05-01)"},
      {"@日付（2024）", "en_US", "@date(2024)"},
      {"@날짜(2024-05)", "en_US", "@date(2024-05)"},
      {"@дата(2024)", "en_US", "@date(2024)"},
      {"@创建日期（2024）", "en_US", "@cdate(2024)"},
      {"@創建日期（2024）", "en_US", "@cdate(2024)"},
      {"@作成日（2024）", "en_US", "@cdate(2024)"},
      {"@생성일(2024)", "en_US", "@cdate(2024)"},
      {"@сдата(2024)", "en_US", "@cdate(2024)"},
      {"@日期(2024)", "en_US", "none"},  // ASCII parentheses belong to other rows
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + c.locale);
    EXPECT_EQ(parsed(c.word, c.locale), c.canonical);
  }
}

TEST(SpecialSearchTest, CanonicalTextsReadBackToTheSameSearch) {
  const SpecialSearch searches[] = {
      SpecialSearch::lastDays(7),
      SpecialSearch::createdDays(0),
      SpecialSearch::created({DateComparison::after, 2024, 5, std::nullopt}),
      SpecialSearch::modified({DateComparison::on, 33, std::nullopt, std::nullopt}),
      SpecialSearch::modified({DateComparison::before, 2024, 2, 29}),
      SpecialSearch(Kind::readOnly),
      SpecialSearch(Kind::wikiLinks),
  };
  EXPECT_EQ(searches[0].canonical(), "@last7days");
  EXPECT_EQ(searches[2].canonical(), "@cdate(>2024-05)");
  EXPECT_EQ(searches[3].canonical(), "@date(0033)");
  for (const SpecialSearch& search : searches) {
    SCOPED_TRACE(search.canonical());
    EXPECT_EQ(SpecialSearch::parse(search.canonical(), "en_US"), search);
  }
  for (int k = static_cast<int>(Kind::tagged); k <= static_cast<int>(Kind::backlinks); ++k) {
    SpecialSearch search(static_cast<Kind>(k));
    SCOPED_TRACE(caseName(search.kind()));
    EXPECT_EQ(SpecialSearch::parse(search.canonical(), "ja_JP"), search);
  }
}

TEST(SpecialSearchTest, ParserTurnsUnknownKeywordsIntoTerms) {
  EXPECT_EQ(SearchParser::parse("@date(2023-02-29)", "en_US"), SearchExpr::term("@date(2023-02-29)"));
  EXPECT_EQ(SearchParser::parse("@last7days", "en_US"), SearchExpr::specialSearch(SpecialSearch::lastDays(7)));
}

}  // namespace
}  // namespace ravo
