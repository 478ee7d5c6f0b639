#include "RavoNotesCore/Search/SpecialSearch.h"

#include <array>
#include <string>
#include <unordered_map>

#include "RavoNotesCore/Search/Characters.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

using Kind = SpecialSearch::Kind;
using search_internal::Characters;

// Lower-cased and in NFC, as keys are compared. The Chinese, Japanese,
// Korean and Russian spellings are part of the query language users type:
// they must stay exactly as they are.
// clang-format off
constexpr std::array<SpecialSearch::Spelling, 98> kSpellings{{
    {"tagged", Kind::tagged}, {"有标签", Kind::tagged}, {"有標籤", Kind::tagged},
    {"タグ付き", Kind::tagged}, {"태그있음", Kind::tagged}, {"теги", Kind::tagged},
    {"untagged", Kind::untagged}, {"无标签", Kind::untagged}, {"無標籤", Kind::untagged},
    {"タグなし", Kind::untagged}, {"태그없음", Kind::untagged}, {"безтегов", Kind::untagged},
    {"today", Kind::today}, {"今天", Kind::today}, {"今日", Kind::today}, {"오늘", Kind::today},
    {"сегодня", Kind::today},
    {"ctoday", Kind::createdToday}, {"今天创建", Kind::createdToday}, {"今天創建", Kind::createdToday},
    {"今日作成されました", Kind::createdToday}, {"오늘생성됨", Kind::createdToday},
    {"ссегодня", Kind::createdToday},
    {"yesterday", Kind::yesterday}, {"昨天", Kind::yesterday}, {"昨日", Kind::yesterday},
    {"어제", Kind::yesterday}, {"вчера", Kind::yesterday},
    {"images", Kind::images}, {"图片", Kind::images}, {"影像", Kind::images}, {"画像", Kind::images},
    {"이미지", Kind::images}, {"изображения", Kind::images},
    {"files", Kind::files}, {"文件", Kind::files}, {"檔案", Kind::files}, {"ファイル", Kind::files},
    {"파일", Kind::files}, {"файлы", Kind::files},
    {"attachments", Kind::attachments}, {"附件", Kind::attachments}, {"添付ファイル", Kind::attachments},
    {"첨부파일", Kind::attachments}, {"вложения", Kind::attachments},
    {"task", Kind::task}, {"任务", Kind::task}, {"任務", Kind::task}, {"タスク", Kind::task},
    {"작업", Kind::task}, {"задача", Kind::task},
    {"todo", Kind::todo}, {"待办", Kind::todo}, {"待辦事項", Kind::todo}, {"해야할일", Kind::todo},
    {"дело", Kind::todo},
    {"done", Kind::done}, {"完成", Kind::done}, {"完了", Kind::done}, {"완료", Kind::done},
    {"сделано", Kind::done},
    {"code", Kind::code}, {"代码", Kind::code}, {"程式碼", Kind::code}, {"コード", Kind::code},
    {"코드", Kind::code}, {"код", Kind::code},
    {"title", Kind::title}, {"标题", Kind::title}, {"標題", Kind::title}, {"タイトル", Kind::title},
    {"제목", Kind::title}, {"заголовок", Kind::title},
    {"ocr", Kind::ocr},
    {"locked", Kind::locked}, {"已加密", Kind::locked}, {"ロック", Kind::locked}, {"잠긴항목", Kind::locked},
    {"залокировано", Kind::locked},
    {"pinned", Kind::pinned}, {"置顶", Kind::pinned}, {"已釘選", Kind::pinned},
    {"ピン留めしました", Kind::pinned}, {"고정됨", Kind::pinned}, {"прикреплено", Kind::pinned},
    {"readonly", Kind::readOnly},
    {"empty", Kind::empty},
    {"untitled", Kind::untitled},
    {"wikilinks", Kind::wikiLinks}, {"维基链接", Kind::wikiLinks}, {"wiki連結", Kind::wikiLinks},
    {"wikiリンク", Kind::wikiLinks}, {"읽는시간", Kind::wikiLinks},
    {"backlinks", Kind::backlinks}, {"反向链接", Kind::backlinks}, {"反向連結", Kind::backlinks},
    {"バックリンク", Kind::backlinks}, {"역방향링크", Kind::backlinks},
}};
// clang-format on

struct DayPattern {
  std::string_view prefix;
  std::string_view suffix;
  Kind kind;
  bool numeralWords;
};

constexpr std::array<DayPattern, 10> kDayPatterns{{
    {"last", "days", Kind::lastDays, false},
    {"前", "天", Kind::lastDays, true},
    {"過去", "天", Kind::lastDays, true},
    {"過去", "日間", Kind::lastDays, true},
    {"과거", "일", Kind::lastDays, false},
    {"посл", "дн", Kind::lastDays, false},
    {"created", "days", Kind::createdDays, false},
    {"已创建", "天", Kind::createdDays, false},
    {"已建立", "天", Kind::createdDays, false},
    {"생성됨", "일", Kind::createdDays, false},
}};

struct DatePattern {
  std::string_view prefix;
  std::string_view suffix;
  Kind kind;
};

// The Chinese and Japanese rows use the full-width parentheses U+FF08, U+FF09.
constexpr std::array<DatePattern, 11> kDatePatterns{{
    {"date(", ")", Kind::modified},
    {"日期（", "）", Kind::modified},
    {"日付（", "）", Kind::modified},
    {"날짜(", ")", Kind::modified},
    {"дата(", ")", Kind::modified},
    {"cdate(", ")", Kind::created},
    {"创建日期（", "）", Kind::created},
    {"創建日期（", "）", Kind::created},
    {"作成日（", "）", Kind::created},
    {"생성일(", ")", Kind::created},
    {"сдата(", ")", Kind::created},
}};

const std::unordered_map<std::string_view, Kind>& keywordMap() {
  // Built once; C++ makes the first use thread-safe.
  static const std::unordered_map<std::string_view, Kind> map = [] {
    std::unordered_map<std::string_view, Kind> built;
    for (const SpecialSearch::Spelling& spelling : kSpellings) built.emplace(spelling.text, spelling.kind);
    return built;
  }();
  return map;
}

bool isAscii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Chinese numerals as typed in day counts: ‘十五’ = 15, ‘二十一’ = 21.
std::optional<std::int64_t> chineseNumeral(const Characters& characters, std::size_t from, std::size_t to) {
  struct Numeral {
    std::string_view text;
    int value;
    bool multiplier;
  };
  static constexpr std::array<Numeral, 16> numerals{{
      {"零", 0, false},
      {"〇", 0, false},
      {"一", 1, false},
      {"二", 2, false},
      {"两", 2, false},
      {"兩", 2, false},
      {"三", 3, false},
      {"四", 4, false},
      {"五", 5, false},
      {"六", 6, false},
      {"七", 7, false},
      {"八", 8, false},
      {"九", 9, false},
      {"十", 10, true},
      {"百", 100, true},
      {"千", 1000, true},
  }};
  std::int64_t total = 0;
  std::int64_t pending = 0;
  for (std::size_t i = from; i < to; ++i) {
    std::string_view character = characters.at(i);
    const Numeral* found = nullptr;
    for (const Numeral& numeral : numerals) {
      if (numeral.text == character) found = &numeral;
    }
    if (found == nullptr) return std::nullopt;
    if (found->multiplier) {
      total += found->value * (pending == 0 ? 1 : pending);
      pending = 0;
      // Totals only grow; past the largest day count the reading is useless,
      // and stopping here keeps a long run of multipliers from overflowing.
      if (total > SpecialSearch::maxDayCount) return std::nullopt;
    } else {
      pending = found->value;
    }
  }
  return total + pending;
}

std::optional<std::int64_t> asciiDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // Anything above the largest day count is refused anyway.
    if (value > SpecialSearch::maxDayCount) continue;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<SpecialSearch> dayCountSearch(std::string_view key, const Characters& characters) {
  for (const DayPattern& pattern : kDayPatterns) {
    if (!characters.hasPrefix(pattern.prefix) || !characters.hasSuffix(pattern.suffix)) continue;
    std::size_t from = characters.charactersBefore(pattern.prefix.size());
    std::size_t to = characters.charactersBefore(key.size() - pattern.suffix.size());
    if (to <= from || pattern.prefix.size() + pattern.suffix.size() >= key.size()) continue;
    std::string_view middle =
        key.substr(pattern.prefix.size(), key.size() - pattern.prefix.size() - pattern.suffix.size());
    std::optional<std::int64_t> count;
    bool digitsOnly = true;
    for (char c : middle) digitsOnly = digitsOnly && c >= '0' && c <= '9';
    if (digitsOnly) {
      count = asciiDecimal(middle);
    } else if (pattern.numeralWords) {
      count = chineseNumeral(characters, from, to);
    }
    if (!count || *count > SpecialSearch::maxDayCount) continue;
    return pattern.kind == Kind::lastDays ? SpecialSearch::lastDays(*count) : SpecialSearch::createdDays(*count);
  }
  return std::nullopt;
}

// The first date row whose prefix and suffix match decides, even when its
// middle is no date.
std::optional<std::optional<SpecialSearch>> dateSearch(std::string_view key, const Characters& characters,
                                                       std::string_view locale) {
  for (const DatePattern& pattern : kDatePatterns) {
    if (!characters.hasPrefix(pattern.prefix) || !characters.hasSuffix(pattern.suffix)) continue;
    if (pattern.prefix.size() + pattern.suffix.size() > key.size()) continue;
    std::string_view middle =
        key.substr(pattern.prefix.size(), key.size() - pattern.prefix.size() - pattern.suffix.size());
    std::optional<DateFilter> filter = DateFilter::parse(middle, locale);
    if (!filter) return std::optional<SpecialSearch>();
    return std::optional<SpecialSearch>(pattern.kind == Kind::modified ? SpecialSearch::modified(*filter)
                                                                       : SpecialSearch::created(*filter));
  }
  return std::nullopt;
}

}  // namespace

SpecialSearch::SpecialSearch(Kind kind) : kind_(kind) {}

SpecialSearch SpecialSearch::lastDays(std::int64_t days) {
  SpecialSearch search(Kind::lastDays);
  search.dayCount_ = days;
  return search;
}

SpecialSearch SpecialSearch::createdDays(std::int64_t days) {
  SpecialSearch search(Kind::createdDays);
  search.dayCount_ = days;
  return search;
}

SpecialSearch SpecialSearch::modified(DateFilter filter) {
  SpecialSearch search(Kind::modified);
  search.dateFilter_ = filter;
  return search;
}

SpecialSearch SpecialSearch::created(DateFilter filter) {
  SpecialSearch search(Kind::created);
  search.dateFilter_ = filter;
  return search;
}

std::span<const SpecialSearch::Spelling> SpecialSearch::spellings() {
  return kSpellings;
}

std::string SpecialSearch::canonical() const {
  switch (kind_) {
    case Kind::lastDays:
      return "@last" + std::to_string(dayCount_) + "days";
    case Kind::modified:
      return "@date(" + dateFilter_.text() + ")";
    case Kind::createdDays:
      return "@created" + std::to_string(dayCount_) + "days";
    case Kind::created:
      return "@cdate(" + dateFilter_.text() + ")";
    case Kind::tagged:
      return "@tagged";
    case Kind::untagged:
      return "@untagged";
    case Kind::today:
      return "@today";
    case Kind::yesterday:
      return "@yesterday";
    case Kind::createdToday:
      return "@ctoday";
    case Kind::images:
      return "@images";
    case Kind::files:
      return "@files";
    case Kind::attachments:
      return "@attachments";
    case Kind::task:
      return "@task";
    case Kind::todo:
      return "@todo";
    case Kind::done:
      return "@done";
    case Kind::code:
      return "@code";
    case Kind::title:
      return "@title";
    case Kind::ocr:
      return "@ocr";
    case Kind::locked:
      return "@locked";
    case Kind::pinned:
      return "@pinned";
    case Kind::readOnly:
      return "@readonly";
    case Kind::empty:
      return "@empty";
    case Kind::untitled:
      return "@untitled";
    case Kind::wikiLinks:
      return "@wikilinks";
    case Kind::backlinks:
      return "@backlinks";
  }
  return {};
}

std::optional<SpecialSearch> SpecialSearch::parse(std::string_view word, std::string_view locale) {
  if (word.empty() || word.front() != '@') return std::nullopt;
  std::string key = unicode::lowercased(word.substr(1));
  if (!isAscii(key)) key = unicode::nfc(key);

  const auto& keywords = keywordMap();
  if (auto found = keywords.find(key); found != keywords.end()) return SpecialSearch(found->second);

  Characters characters(key);
  if (std::optional<SpecialSearch> days = dayCountSearch(key, characters)) return days;
  if (std::optional<std::optional<SpecialSearch>> date = dateSearch(key, characters, locale)) return *date;
  return std::nullopt;
}

std::string_view caseName(SpecialSearch::Kind kind) {
  switch (kind) {
    case Kind::lastDays:
      return "lastDays";
    case Kind::modified:
      return "modified";
    case Kind::createdDays:
      return "createdDays";
    case Kind::created:
      return "created";
    case Kind::tagged:
      return "tagged";
    case Kind::untagged:
      return "untagged";
    case Kind::today:
      return "today";
    case Kind::yesterday:
      return "yesterday";
    case Kind::createdToday:
      return "createdToday";
    case Kind::images:
      return "images";
    case Kind::files:
      return "files";
    case Kind::attachments:
      return "attachments";
    case Kind::task:
      return "task";
    case Kind::todo:
      return "todo";
    case Kind::done:
      return "done";
    case Kind::code:
      return "code";
    case Kind::title:
      return "title";
    case Kind::ocr:
      return "ocr";
    case Kind::locked:
      return "locked";
    case Kind::pinned:
      return "pinned";
    case Kind::readOnly:
      return "readOnly";
    case Kind::empty:
      return "empty";
    case Kind::untitled:
      return "untitled";
    case Kind::wikiLinks:
      return "wikiLinks";
    case Kind::backlinks:
      return "backlinks";
  }
  return {};
}

}  // namespace ravo
