#include <gtest/gtest.h>

#include "RavoNotes/Commands/NoteSortMenu.h"

namespace ravo::app {
namespace {

TEST(NoteSortMenuTest, FieldsKeepTheDirectionAndDirectionsKeepTheField) {
  using S = NoteSort;
  // Rows: the current sort; the five items' titles, which is on, and what choosing each writes.
  struct Case {
    S current;
    std::vector<SortMenuItem> items;
  };
  const Case cases[] = {
      {S::createdAscending,
       {{"Modification Date", false, S::modifiedAscending},
        {"Creation Date", true, S::createdAscending},
        {"Title", false, S::titleAscending},
        {"Newest First", false, S::createdDescending},
        {"Oldest First", true, S::createdAscending}}},
      {S::titleDescending,
       {{"Modification Date", false, S::modifiedDescending},
        {"Creation Date", false, S::createdDescending},
        {"Title", true, S::titleDescending},
        {"Z to A", true, S::titleDescending},
        {"A to Z", false, S::titleAscending}}},
      {S::modifiedDescending,
       {{"Modification Date", true, S::modifiedDescending},
        {"Creation Date", false, S::createdDescending},
        {"Title", false, S::titleDescending},
        {"Newest First", true, S::modifiedDescending},
        {"Oldest First", false, S::modifiedAscending}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(rawValue(c.current)));
    EXPECT_EQ(sortMenuItems(c.current), c.items);
  }
  for (NoteSort sort : allNoteSorts) {
    SCOPED_TRACE(std::string(rawValue(sort)));
    EXPECT_EQ(noteSort(sortField(sort), isAscending(sort)), sort);
  }
}

}  // namespace
}  // namespace ravo::app
