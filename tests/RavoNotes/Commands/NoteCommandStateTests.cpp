#include <gtest/gtest.h>

#include "RavoNotes/Commands/NoteCommandState.h"

namespace ravo::app {
namespace {

NoteListItem item(std::string id, std::optional<NoteType> type = std::nullopt, bool locked = false,
                  bool readOnly = false, bool pinned = false) {
  NoteListItem out;
  out.id = std::move(id);
  out.noteType = type;
  out.isLocked = locked;
  out.isReadOnly = readOnly;
  out.isPinned = pinned;
  return out;
}

TEST(NoteCommandStateTest, SummarisesSelectionTargetsAndTypes) {
  struct Expected {
    std::int64_t selectedCount, lockedCount;
    bool hasSelection, allPinned, allReadOnly;
    std::optional<NoteType> currentType;
    bool hasMixedTypes, hasTypeable, onlyReadOnlyTypeable;
  };
  struct Case {
    const char* name;
    std::vector<NoteListItem> items;
    std::set<std::string> selected;
    std::optional<NoteListItem> focused;
    Expected expected;
  };
  const std::vector<NoteListItem> list = {item("idea", NoteType::idea),
                                          item("log", NoteType::log),
                                          item("lockedLog", NoteType::log, true),
                                          item("plain"),
                                          item("plain2"),
                                          item("ro", std::nullopt, false, true, true),
                                          item("pinned", NoteType::idea, false, false, true)};
  const Case cases[] = {
      {"nothing", list, {}, std::nullopt, {0, 0, false, false, false, std::nullopt, false, false, false}},
      {"a focused unlisted log",
       list,
       {},
       item("other", NoteType::log),
       {0, 0, false, false, false, NoteType::log, false, true, false}},
      {"ids the list lacks count nowhere",
       list,
       {"idea", "gone", "also-gone"},
       std::nullopt,
       {1, 0, true, false, false, NoteType::idea, false, true, false}},
      {"a locked log takes no part in the types",
       list,
       {"idea", "lockedLog"},
       std::nullopt,
       {2, 1, true, false, false, NoteType::idea, false, true, false}},
      {"all locked", list, {"lockedLog"}, std::nullopt, {1, 1, true, false, false, std::nullopt, false, false, false}},
      {"only read-only unlocked targets",
       list,
       {"ro", "lockedLog"},
       std::nullopt,
       {2, 1, true, false, false, std::nullopt, false, false, true}},
      {"an idea and no type are mixed",
       list,
       {"idea", "plain"},
       std::nullopt,
       {2, 0, true, false, false, std::nullopt, true, true, false}},
      {"no type twice is one type",
       list,
       {"plain", "plain2"},
       std::nullopt,
       {2, 0, true, false, false, std::nullopt, false, true, false}},
      {"pinned and read-only", list, {"ro"}, std::nullopt, {1, 0, true, true, true, std::nullopt, false, false, true}},
      {"the focused note does not count when notes are selected",
       list,
       {"pinned"},
       item("other", NoteType::log),
       {1, 0, true, true, false, NoteType::idea, false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NoteCommandState state =
        NoteCommandState::make(SidebarScope::notes(), c.items, c.selected, SidebarCounts{}, {}, c.focused);
    EXPECT_EQ(state.selectedCount, c.expected.selectedCount);
    EXPECT_EQ(state.lockedCount, c.expected.lockedCount);
    EXPECT_EQ(state.hasSelection, c.expected.hasSelection);
    EXPECT_EQ(state.allPinned, c.expected.allPinned);
    EXPECT_EQ(state.allReadOnly, c.expected.allReadOnly);
    EXPECT_EQ(state.currentType, c.expected.currentType);
    EXPECT_EQ(state.hasMixedTypes, c.expected.hasMixedTypes);
    EXPECT_EQ(state.hasTypeable, c.expected.hasTypeable);
    EXPECT_EQ(state.onlyReadOnlyTypeable, c.expected.onlyReadOnlyTypeable);
  }
}

TEST(NoteCommandStateTest, CarriesCountsAndTheEmptyStateHasNothing) {
  SidebarCounts counts;
  counts.trash = 4;
  counts.inbox = 2;
  const NoteCommandState state = NoteCommandState::make(SidebarScope::tag("work"), {}, {}, counts,
                                                        {.hasPassword = true, .isUnlocked = false}, std::nullopt);
  EXPECT_EQ(state.trashCount, 4);
  EXPECT_EQ(state.inboxCount, 2);
  EXPECT_EQ(state.scope, SidebarScope::tag("work"));
  EXPECT_TRUE(state.privacy.hasPassword);

  const NoteCommandState& empty = NoteCommandState::empty();
  EXPECT_EQ(empty, NoteCommandState{});
  EXPECT_EQ(empty.scope, SidebarScope::notes());
  EXPECT_EQ(empty.trashCount, 0);
  EXPECT_NE(state, empty);
}

}  // namespace
}  // namespace ravo::app
