#include "RavoNotesCore/Model/SettingValues.h"

namespace ravo {

std::string_view rawValue(TagPosition position) {
  return position == TagPosition::top ? "top" : "bottom";
}

std::optional<TagPosition> tagPositionFromRawValue(std::string_view text) {
  for (TagPosition position : allTagPositions) {
    if (rawValue(position) == text) return position;
  }
  return std::nullopt;
}

std::string_view rawValue(NoteSort sort) {
  switch (sort) {
    case NoteSort::modifiedDescending:
      return "modifiedDescending";
    case NoteSort::modifiedAscending:
      return "modifiedAscending";
    case NoteSort::createdDescending:
      return "createdDescending";
    case NoteSort::createdAscending:
      return "createdAscending";
    case NoteSort::titleAscending:
      return "titleAscending";
    case NoteSort::titleDescending:
      return "titleDescending";
  }
  return "modifiedDescending";
}

std::optional<NoteSort> noteSortFromRawValue(std::string_view text) {
  for (NoteSort sort : allNoteSorts) {
    if (rawValue(sort) == text) return sort;
  }
  return std::nullopt;
}

}  // namespace ravo
