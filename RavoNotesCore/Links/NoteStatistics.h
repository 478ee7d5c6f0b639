#pragma once
// Word, character and paragraph counts of a note as a reader sees it, and
// the reading time they give. Counts what the note parser indexes for
// search, so markup is not counted; every ideograph or kana is a word of its
// own. Pure, cheap enough to rerun after every edit; safe on any thread.
#include <cstdint>
#include <string_view>

namespace ravo {

struct NoteStatistics {
  static constexpr int wordsPerMinute = 230;

  std::int64_t words = 0;
  std::int64_t characters = 0;  // grapheme clusters; line breaks not counted
  std::int64_t paragraphs = 0;

  static const NoteStatistics zero;

  // The statistics of a note's text (UTF-8). Never fails.
  [[nodiscard]] static NoteStatistics of(std::string_view text);
  // words × 60 ÷ 230 seconds, to the nearest whole second (halves away from zero).
  [[nodiscard]] std::int64_t readingSeconds() const;

  friend bool operator==(const NoteStatistics&, const NoteStatistics&) = default;
};

inline constexpr NoteStatistics NoteStatistics::zero{};

}  // namespace ravo
