#pragma once
// A small in-memory library for the query tests, filled through the note
// store: each note is inserted and indexed by the store, then moved to the
// archive or the trash and pinned by the store's own writes. Only what no
// store write makes is set directly: an edit date older than the note's
// creation write, the lock flag of a note locked before the test began, and a
// deletion mark.
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Calendar.h"
#include "RavoNotesCore/Database/NoteListItem.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

// 2024-03-09 12:00:00 UTC.
Date queryNow();
inline Date hoursAgo(double hours) {
  return queryNow() - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          std::chrono::duration<double, std::ratio<3600>>(hours));
}

struct NoteSpec {
  std::string id;
  std::string text;
  Date modifiedAt = queryNow();
  std::optional<Date> createdAt;  // the modification time when none
  std::string location = "notes";
  bool pinnedGlobal = false;
  bool locked = false;
  bool deleted = false;
  std::vector<std::string> pinnedInTags;  // tags the text carries
};

class QueryLibrary {
 public:
  QueryLibrary();

  void add(const NoteSpec& spec);
  void addAll(const std::vector<NoteSpec>& specs) {
    for (const auto& spec : specs) add(spec);
  }
  void execute(const std::string& sql, const StatementArguments& arguments = {});
  template <class Body>
  auto read(Body&& body) {
    return database.pool()->read(std::forward<Body>(body));
  }

  TemporaryDirectory folder{"ravo-queries"};
  AppDatabase database;
  NoteStore store;
};

std::vector<std::string> ids(const std::vector<NoteListItem>& items);

}  // namespace ravo::testing
