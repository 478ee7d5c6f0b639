#include "RavoNotes/Commands/NoteCommandState.h"

#include <algorithm>

namespace ravo::app {

NoteCommandState NoteCommandState::make(const SidebarScope& scope, const std::vector<NoteListItem>& items,
                                        const std::set<std::string>& selectedIDs, const SidebarCounts& counts,
                                        PrivacyState privacy, const std::optional<NoteListItem>& focusedItem) {
  std::vector<const NoteListItem*> selected;
  for (const NoteListItem& item : items) {
    if (selectedIDs.count(item.id) > 0) selected.push_back(&item);
  }
  std::vector<const NoteListItem*> targets = selected;
  if (targets.empty() && focusedItem) targets.push_back(&*focusedItem);

  NoteCommandState state;
  state.scope = scope;
  state.counts = counts;
  state.privacy = privacy;
  state.trashCount = counts.trash;
  state.inboxCount = counts.inbox;
  state.hasSelection = !selected.empty();
  state.selectedCount = static_cast<std::int64_t>(selected.size());
  auto all = [&](auto predicate) {
    return !selected.empty() && std::all_of(selected.begin(), selected.end(), predicate);
  };
  state.allPinned = all([](const NoteListItem* item) { return item->isPinned; });
  state.allReadOnly = all([](const NoteListItem* item) { return item->isReadOnly; });
  state.lockedCount =
      std::count_if(selected.begin(), selected.end(), [](const NoteListItem* item) { return item->isLocked; });

  // Types of the unlocked targets; "no type" is a value of its own.
  std::set<std::optional<NoteType>> types;
  for (const NoteListItem* item : targets) {
    if (!item->isLocked) types.insert(item->noteType);
    if (!item->isLocked && !item->isReadOnly) state.hasTypeable = true;
  }
  state.onlyReadOnlyTypeable = !state.hasTypeable && !types.empty();
  if (types.size() == 1) state.currentType = *types.begin();
  state.hasMixedTypes = types.size() >= 2;
  return state;
}

const NoteCommandState& NoteCommandState::empty() {
  static const NoteCommandState state =
      make(SidebarScope::notes(), {}, {}, SidebarCounts{}, PrivacyState{}, std::nullopt);
  return state;
}

}  // namespace ravo::app
