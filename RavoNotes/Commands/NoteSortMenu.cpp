#include "RavoNotes/Commands/NoteSortMenu.h"

namespace ravo::app {

NoteSortField sortField(NoteSort sort) {
  switch (sort) {
    case NoteSort::modifiedDescending:
    case NoteSort::modifiedAscending:
      return NoteSortField::modified;
    case NoteSort::createdDescending:
    case NoteSort::createdAscending:
      return NoteSortField::created;
    case NoteSort::titleAscending:
    case NoteSort::titleDescending:
      return NoteSortField::title;
  }
  return NoteSortField::modified;
}

bool isAscending(NoteSort sort) {
  return sort == NoteSort::modifiedAscending || sort == NoteSort::createdAscending || sort == NoteSort::titleAscending;
}

NoteSort noteSort(NoteSortField field, bool ascending) {
  switch (field) {
    case NoteSortField::modified:
      return ascending ? NoteSort::modifiedAscending : NoteSort::modifiedDescending;
    case NoteSortField::created:
      return ascending ? NoteSort::createdAscending : NoteSort::createdDescending;
    case NoteSortField::title:
      return ascending ? NoteSort::titleAscending : NoteSort::titleDescending;
  }
  return NoteSort::modifiedDescending;
}

std::vector<SortMenuItem> sortMenuItems(NoteSort current) {
  const NoteSortField field = sortField(current);
  const bool ascending = isAscending(current);
  std::vector<SortMenuItem> items;
  const std::pair<NoteSortField, const char*> fields[] = {
      {NoteSortField::modified, "Modification Date"},
      {NoteSortField::created, "Creation Date"},
      {NoteSortField::title, "Title"},
  };
  for (const auto& [each, title] : fields) items.push_back({title, each == field, noteSort(each, ascending)});
  const bool byTitle = field == NoteSortField::title;
  items.push_back({byTitle ? "Z to A" : "Newest First", !ascending, noteSort(field, false)});
  items.push_back({byTitle ? "A to Z" : "Oldest First", ascending, noteSort(field, true)});
  return items;
}

}  // namespace ravo::app
