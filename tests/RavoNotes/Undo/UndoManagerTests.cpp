#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RavoNotes/Undo/UndoManager.h"

namespace ravo {
namespace {

// A counter whose changes register their inverse, as the commands do.
struct Counter {
  UndoManager& undo;
  int value = 0;
  void add(int amount, const std::string& name) {
    value += amount;
    undo.registerUndo([this, amount, name] { add(-amount, name); });
    undo.setActionName(name);
  }
};

TEST(UndoManagerTest, OneGroupPerEventUndoneAndRedone) {
  UndoManager undo;
  Counter counter{undo};
  counter.add(1, "Three");
  counter.add(2, "Three");
  undo.endEventGroup();
  counter.add(10, "Ten");
  undo.endEventGroup();
  EXPECT_EQ(undo.undoActionName(), "Ten");

  undo.undo();
  EXPECT_EQ(counter.value, 3);
  EXPECT_EQ(undo.redoActionName(), "Ten");
  undo.undo();
  EXPECT_EQ(counter.value, 0) << "both changes of one event go together";
  EXPECT_FALSE(undo.canUndo());
  EXPECT_EQ(undo.redoActionName(), "Three");
  undo.redo();
  EXPECT_EQ(counter.value, 3);
  EXPECT_TRUE(undo.canRedo()) << "redo keeps the rest of the redo stack";

  counter.add(5, "Five");
  EXPECT_FALSE(undo.canRedo()) << "a new change clears redo";
  undo.undo();  // closes the open event group first
  EXPECT_EQ(counter.value, 3);
}

TEST(UndoManagerTest, ExplicitGroupsNestAndEmptyGroupsVanish) {
  UndoManager undo;
  Counter counter{undo};
  undo.beginGroup();
  counter.add(1, "A");
  undo.beginGroup();
  counter.add(1, "B");
  undo.endGroup();
  undo.endEventGroup();  // inside an explicit group: no effect
  counter.add(1, "C");
  undo.endGroup();
  undo.beginGroup();
  undo.endGroup();
  EXPECT_EQ(undo.undoActionName(), "C");
  undo.undo();
  EXPECT_EQ(counter.value, 0);
  EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManagerTest, ThrowingActionDoesNotStopItsGroup) {
  UndoManager undo;
  std::vector<int> ran;
  undo.registerUndo([&] { ran.push_back(1); });
  undo.registerUndo([&] { throw std::runtime_error("boom"); });
  undo.registerUndo([&] { ran.push_back(3); });
  undo.undo();
  EXPECT_EQ(ran, (std::vector<int>{3, 1}));
  EXPECT_FALSE(undo.canRedo()) << "nothing registered the inverse";
}

}  // namespace
}  // namespace ravo
