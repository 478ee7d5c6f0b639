#pragma once
// What the note commands may do right now, as one plain value: the sidebar
// section a window shows, how many listed notes are selected and how many of
// those are locked, pinned or read-only, the note type they share and the
// section counts. Each main window publishes one; the menu bar reads the key
// window's, or empty() when no window publishes one.
//
// The *targets* of a state are what the single-note and type commands act
// on: the selected listed notes, else the note focused in the editor that
// the list does not show, else none.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/NoteListItem.h"
#include "RavoNotesCore/Queries/LibraryQueries.h"
#include "RavoNotesCore/Queries/SidebarScope.h"
#include "RavoNotesCore/Text/NoteType.h"

namespace ravo::app {

struct NoteCommandState {
  struct PrivacyState {
    bool hasPassword = false;  // a notes password is set
    bool isUnlocked = false;   // the vault holds access to locked notes
    friend bool operator==(const PrivacyState&, const PrivacyState&) = default;
  };

  SidebarScope scope = SidebarScope::notes();
  bool hasSelection = false;
  bool allPinned = false;  // a selection, every note of it pinned
  std::int64_t trashCount = 0;
  std::int64_t inboxCount = 0;
  std::int64_t selectedCount = 0;  // selected notes that are listed
  std::int64_t lockedCount = 0;    // of those, the locked ones
  PrivacyState privacy;
  SidebarCounts counts;
  bool allReadOnly = false;  // a selection, every note of it read-only
  // The one type the unlocked targets share; none when they differ or have none.
  std::optional<NoteType> currentType;
  bool hasMixedTypes = false;         // two or more types among unlocked targets (no type counts as one)
  bool hasTypeable = false;           // some target is neither locked nor read-only
  bool onlyReadOnlyTypeable = false;  // unlocked targets exist and all are read-only

  // Selected ids that `items` does not list count nowhere. Linear in the
  // number of items.
  [[nodiscard]] static NoteCommandState make(const SidebarScope& scope, const std::vector<NoteListItem>& items,
                                             const std::set<std::string>& selectedIDs, const SidebarCounts& counts,
                                             PrivacyState privacy, const std::optional<NoteListItem>& focusedItem);
  // The state where no window publishes one: notes, nothing selected, all zero.
  [[nodiscard]] static const NoteCommandState& empty();

  friend bool operator==(const NoteCommandState&, const NoteCommandState&) = default;
};

}  // namespace ravo::app
