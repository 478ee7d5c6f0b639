#pragma once
// The View menu's sort items: one toggle per sort field ("Modification
// Date", "Creation Date", "Title"), then two direction toggles, titled by
// the current field ("Newest First" / "Oldest First" for dates, "Z to A" /
// "A to Z" for titles). Choosing a field keeps the direction; choosing a
// direction keeps the field. A toggle that is on writes nothing.
#include <string>
#include <vector>

#include "RavoNotesCore/Model/SettingValues.h"

namespace ravo::app {

enum class NoteSortField { modified, created, title };

[[nodiscard]] NoteSortField sortField(NoteSort sort);
[[nodiscard]] bool isAscending(NoteSort sort);
[[nodiscard]] NoteSort noteSort(NoteSortField field, bool ascending);

struct SortMenuItem {
  std::string title;
  bool isOn = false;
  NoteSort choosing;  // what choosing it writes (the current sort when it is on)
  friend bool operator==(const SortMenuItem&, const SortMenuItem&) = default;
};

// The five items for the current sort, in menu order (the divider falls
// after the third).
[[nodiscard]] std::vector<SortMenuItem> sortMenuItems(NoteSort current);

}  // namespace ravo::app
