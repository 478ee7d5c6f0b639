#pragma once
// The two enumerations that exist for settings. Both are stored as the JSON
// string of their raw value and decode only their exact raw values.
#include <array>
#include <optional>
#include <string_view>

namespace ravo {

// Where tags are written when the system adds them to a note's text.
enum class TagPosition { top, bottom };

inline constexpr std::array<TagPosition, 2> allTagPositions = {TagPosition::top, TagPosition::bottom};

[[nodiscard]] std::string_view rawValue(TagPosition position);
[[nodiscard]] std::optional<TagPosition> tagPositionFromRawValue(std::string_view text);

// The order of note lists.
enum class NoteSort {
  modifiedDescending,  // most recently modified first
  modifiedAscending,
  createdDescending,  // newest first
  createdAscending,
  titleAscending,  // A to Z
  titleDescending,
};

inline constexpr std::array<NoteSort, 6> allNoteSorts = {NoteSort::modifiedDescending, NoteSort::modifiedAscending,
                                                         NoteSort::createdDescending,  NoteSort::createdAscending,
                                                         NoteSort::titleAscending,     NoteSort::titleDescending};

[[nodiscard]] std::string_view rawValue(NoteSort sort);
[[nodiscard]] std::optional<NoteSort> noteSortFromRawValue(std::string_view text);

}  // namespace ravo
