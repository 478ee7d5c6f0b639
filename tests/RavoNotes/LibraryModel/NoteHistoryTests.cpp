#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RavoNotes/LibraryModel/NoteHistory.h"

namespace ravo {
namespace {

using Strings = std::vector<std::string>;

TEST(NoteHistoryTest, VisitsDropForwardEntriesAndTheOldestBeyondCapacity) {
  struct Case {
    const char* name;
    std::size_t capacity;
    Strings visits;
    int backs;  // before the last visit
    Strings entries;
    std::size_t position;
  };
  const Case cases[] = {
      {"repeat of the current entry", 5, {"a", "b", "b"}, 0, {"a", "b"}, 1},
      {"visit after going back", 5, {"a", "b", "c", "d"}, 2, {"a", "d"}, 1},
      {"capacity", 3, {"a", "b", "c", "d"}, 0, {"b", "c", "d"}, 2},
      {"capacity below one", 0, {"a", "b"}, 0, {"b"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NoteHistory history(c.capacity);
    for (std::size_t i = 0; i + 1 < c.visits.size(); ++i) history.visit(c.visits[i]);
    for (int i = 0; i < c.backs; ++i) (void)history.goBack([](const std::string&) { return true; });
    history.visit(c.visits.back());
    EXPECT_EQ(history.entries(), c.entries);
    EXPECT_EQ(history.position(), c.position);
  }
}

TEST(NoteHistoryTest, MovesOnlyToEntriesThatPass) {
  NoteHistory history(10);
  for (const char* id : {"a", "gone", "c"}) history.visit(id);
  auto exists = [](const std::string& id) { return id != "gone"; };
  EXPECT_EQ(history.goBack(exists), "a");
  EXPECT_EQ(history.goBack(exists), std::nullopt);
  EXPECT_EQ(history.current(), "a");
  EXPECT_EQ(history.goForward(exists), "c");
  EXPECT_EQ(history.goForward(exists), std::nullopt);
  EXPECT_EQ(NoteHistory(3).goBack(exists), std::nullopt);
}

}  // namespace
}  // namespace ravo
