#include <gtest/gtest.h>

#include "RavoNotesCore/Links/NoteHistory.h"

namespace ravo {
namespace {

using Entries = std::vector<std::string>;
const NoteHistory::Accepts any = [](const std::string&) { return true; };

NoteHistory visited(std::initializer_list<const char*> ids, int capacity = NoteHistory::defaultCapacity) {
  NoteHistory history(capacity);
  for (const char* id : ids) history.visit(id);
  return history;
}

TEST(NoteHistoryTest, VisitingTrimsForwardEntriesAndCapacity) {
  NoteHistory tiny = visited({"a", "b"}, 0);
  EXPECT_EQ(tiny.entries(), Entries{"b"});
  EXPECT_FALSE(tiny.canGoBack());

  NoteHistory three = visited({"a", "b", "c", "d"}, 3);
  EXPECT_EQ(three.entries(), (Entries{"b", "c", "d"}));
  EXPECT_EQ(three.index(), 2);

  NoteHistory branched = visited({"a", "b", "c"});
  EXPECT_EQ(branched.goBack(any), "b");
  branched.visit("d");
  EXPECT_EQ(branched.entries(), (Entries{"a", "b", "d"}));
  EXPECT_FALSE(branched.canGoForward());

  NoteHistory same = visited({"a", "b", "c"});
  ASSERT_EQ(same.goBack(any), "b");
  NoteHistory before = same;
  same.visit("b");
  EXPECT_EQ(same, before);
  same.visit("a");
  EXPECT_EQ(same.entries(), (Entries{"a", "b", "a"}));
}

TEST(NoteHistoryTest, MovingStepsOverEntriesThePredicateRefuses) {
  NoteHistory history = visited({"a", "b", "c"});
  EXPECT_EQ(history.goBack([](const std::string& id) { return id == "a"; }), "a");
  EXPECT_EQ(history.current(), "a");
  EXPECT_EQ(history.entries(), (Entries{"a", "b", "c"}));
  EXPECT_EQ(history.goForward([](const std::string& id) { return id == "b"; }), "b");

  NoteHistory before = history;
  EXPECT_EQ(history.goBack([](const std::string&) { return false; }), std::nullopt);
  EXPECT_EQ(history.goForward([](const std::string&) { return false; }), std::nullopt);
  EXPECT_EQ(history, before);
  EXPECT_TRUE(history.canGoBack());
  EXPECT_TRUE(history.canGoForward());

  NoteHistory empty;
  EXPECT_EQ(empty.goBack(any), std::nullopt);
  EXPECT_EQ(empty.current(), std::nullopt);
}

}  // namespace
}  // namespace ravo
