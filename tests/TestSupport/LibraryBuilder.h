#pragma once
// A library in a temporary folder, filled through the note store as the
// application fills it: every note is inserted and indexed by the store, then
// moved, pinned and pinned in tags by the store's own writes.
//
// Notes are a minute apart, starting at `start`, so listings sorted by date
// come out in the order the notes were added.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

struct NoteSeed {
  std::optional<std::string> id;  // a new time-ordered id when none
  NoteLocation location = NoteLocation::notes;
  bool pinned = false;
  // Locking needs the notes password; the builder only sets the flag, as a
  // note locked before the test began.
  bool locked = false;
  std::vector<std::string> pinnedInTags;  // tag paths the text carries
};

class LibraryBuilder {
 public:
  explicit LibraryBuilder(Date start);

  [[nodiscard]] const AppPaths& paths() const { return paths_; }
  [[nodiscard]] AppDatabase& database() { return database_; }
  [[nodiscard]] const NoteStore& store() const { return store_; }
  // When the last note was added (`start` before the first).
  [[nodiscard]] Date lastDate() const { return last_; }

  // Adds a note a minute after the last one; returns its id.
  std::string addNote(std::string_view text, const NoteSeed& seed = {});

 private:
  TemporaryDirectory folder_{"ravo-library"};
  AppPaths paths_;
  AppDatabase database_;
  NoteStore store_;
  Date last_;
};

}  // namespace ravo::testing
