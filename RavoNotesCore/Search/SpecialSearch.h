#pragma once
// The "@" keywords of the search language: relative days, calendar dates,
// flags and properties of notes. Every keyword has spellings in English,
// Chinese (simplified and traditional), Japanese, Korean and Russian; the
// canonical text of a special search is its English spelling.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "RavoNotesCore/Search/DateFilter.h"

namespace ravo {

class SpecialSearch {
 public:
  // In this order; the first four carry a payload.
  enum class Kind {
    lastDays,     // day count
    modified,     // DateFilter
    createdDays,  // day count
    created,      // DateFilter
    tagged,
    untagged,
    today,
    yesterday,
    createdToday,
    images,
    files,
    attachments,
    task,
    todo,
    done,
    code,
    title,
    ocr,
    locked,
    pinned,
    readOnly,
    empty,
    untitled,
    wikiLinks,
    backlinks,
  };

  // The parser produces day counts 0...maxDayCount only.
  static constexpr std::int64_t maxDayCount = 1'000'000;

  // A keyword without payload (not lastDays, modified, createdDays or created).
  explicit SpecialSearch(Kind kind);
  [[nodiscard]] static SpecialSearch lastDays(std::int64_t days);
  [[nodiscard]] static SpecialSearch createdDays(std::int64_t days);
  [[nodiscard]] static SpecialSearch modified(DateFilter filter);
  [[nodiscard]] static SpecialSearch created(DateFilter filter);

  [[nodiscard]] Kind kind() const { return kind_; }
  // The day count of lastDays and createdDays; 0 for the other kinds.
  [[nodiscard]] std::int64_t dayCount() const { return dayCount_; }
  // The date of modified and created; a default filter for the other kinds.
  [[nodiscard]] const DateFilter& dateFilter() const { return dateFilter_; }

  // "@last7days", "@cdate(>2024-05)", "@today", ...; parsing the canonical text
  // of any special search the parser produces gives that search again.
  [[nodiscard]] std::string canonical() const;

  // Reads a word that begins with "@" (any other word gives nothing). Keywords
  // compare in lower case; `locale` only shapes the fallback date format of
  // the date keywords (see DateFilter::parse). Thread-safe.
  [[nodiscard]] static std::optional<SpecialSearch> parse(std::string_view word, std::string_view locale);

  // Every keyword spelling, lower-cased, with its kind, in table order (98
  // entries, all distinct).
  struct Spelling {
    std::string_view text;
    Kind kind;
  };
  [[nodiscard]] static std::span<const Spelling> spellings();

  friend bool operator==(const SpecialSearch&, const SpecialSearch&) = default;

 private:
  Kind kind_;
  std::int64_t dayCount_ = 0;
  DateFilter dateFilter_{};
};

// The case name, for diagnostics and tests ("lastDays", "readOnly", ...).
[[nodiscard]] std::string_view caseName(SpecialSearch::Kind kind);

}  // namespace ravo
