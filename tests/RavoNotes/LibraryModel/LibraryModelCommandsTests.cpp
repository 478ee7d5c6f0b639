#include <gtest/gtest.h>

#include "LibraryModelTestSupport.h"
#include "RavoNotes/Undo/UndoManager.h"
#include "RavoNotesCore/Queries/EditorState.h"
#include "TestSupport/LogCapture.h"

namespace ravo::testing {
namespace {

using Strings = std::vector<std::string>;
using IdSet = std::set<std::string>;

class LibraryModelCommandsTest : public LibraryModelFixture {
 protected:
  NoteLocation location(const std::string& id) { return library.store().note(id)->location; }
};

TEST_F(LibraryModelCommandsTest, FocusMovesOnWhenItsNoteLeavesTheList) {
  // Listed newest first: e d c b a.
  Strings notes;
  for (const char* title : {"a", "b", "c", "d", "e"}) notes.push_back(library.addNote(title));
  const std::string &a = notes[0], &b = notes[1], &c = notes[2], &d = notes[3], &e = notes[4];
  struct Case {
    const char* name;
    IdSet selected;
    std::string focused;
    IdSet trashed;
    std::optional<Strings> ids;  // none: the selection
    std::optional<std::string> focus;
    IdSet selection;
  };
  const Case cases[] = {
      {"next after it", {c, d}, c, {c, d}, std::nullopt, b, {b}},
      {"nearest before when none follows", {a, b}, b, {a, b}, std::nullopt, c, {c}},
      {"all gone", {a, b, c, d, e}, c, {a, b, c, d, e}, std::nullopt, std::nullopt, {}},
      {"focus stays listed", {c, d, e}, e, {c, d}, Strings{c, d}, e, {e}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    library.store().restore(notes);
    auto model = makeModel();
    model->select(test.selected);
    model->setFocusedNoteID(test.focused);
    model->trashNotes(test.ids);
    for (const std::string& id : test.trashed) EXPECT_EQ(location(id), NoteLocation::trash);
    EXPECT_EQ(model->focusedNoteID(), test.focus);
    EXPECT_EQ(model->selectedNoteIDs(), test.selection);
  }
}

TEST_F(LibraryModelCommandsTest, NothingSelectedDoesNothing) {
  std::string a = library.addNote("A");
  LogCapture logs;
  auto model = makeModel();
  changes.clear();
  model->trashNotes();
  model->togglePin();
  EXPECT_EQ(location(a), NoteLocation::notes);
  EXPECT_TRUE(changes.empty());
  EXPECT_TRUE(logs.messages(log::Level::error).empty());
}

TEST_F(LibraryModelCommandsTest, PinTogglesWithinTheTagScope) {
  std::string a = library.addNote("A\n#work");
  std::string b = library.addNote("B\n#work");
  auto model = makeModel();
  model->setScope(SidebarScope::tag("work"));
  model->select({a, b});
  model->togglePin();
  EXPECT_EQ(library.store().tagPins(a), Strings{"work"});
  EXPECT_FALSE(library.store().note(a)->isPinnedGlobal) << "pinned in the tag, not globally";
  model->togglePin();
  EXPECT_TRUE(library.store().tagPins(a).empty());

  // Explicit ids that are not listed count as no targeted row: unpin, globally.
  library.store().setPinned({b}, true, std::nullopt);
  model->setScope(SidebarScope::archive());
  mainLoop->runPending();
  model->togglePin(Strings{b});
  EXPECT_FALSE(library.store().note(b)->isPinnedGlobal);
}

TEST_F(LibraryModelCommandsTest, FailedCommandKeepsWhatWasDoneAndSaysSo) {
  std::string a = library.addNote("A");
  std::string c = library.addNote("C");
  LogCapture logs;
  auto model = makeModel();
  model->select({a, c});
  model->toggleReadOnly(Strings{a, "00000000-0000-0000-0000-00000000dead", c});
  EXPECT_TRUE(library.store().note(a)->isReadOnly);
  EXPECT_FALSE(library.store().note(c)->isReadOnly);
  ASSERT_EQ(logs.messages(log::Level::error).size(), 1u);
  EXPECT_EQ(logs.messages(log::Level::error)[0].rfind("read-only of 3 notes failed: ", 0), 0u);
  EXPECT_EQ(model->banner(), LibraryBanner(banners::CommandFailed{"read-only"}));

  auto failing = makeModel([](LibraryModel::Services& s) {
    s.deleteNotesForGood = [](const Strings&) { throw std::runtime_error("disk gone"); };
  });
  failing->setBanner(LibraryBanner(banners::TagOperationFailed{"shown"}));
  failing->deleteNotesForGood(Strings{a});
  EXPECT_EQ(failing->banner(), LibraryBanner(banners::CommandFailed{"delete"})) << "replaces, never queues";
  EXPECT_TRUE(failing->queuedBanners().empty());
  EXPECT_TRUE(library.store().note(a));
}

TEST_F(LibraryModelCommandsTest, MovesUndoAndRedoWithoutEnd) {
  std::string a = library.addNote("A");
  std::string b = library.addNote("B");
  auto undo = std::make_shared<UndoManager>();
  auto model = makeModel();
  model->setUndoManager(undo);
  struct Case {
    LibraryModel::Relocation relocation;
    NoteLocation movedTo;
    const char* name;
  };
  for (const Case& test : {Case{LibraryModel::Relocation::trash, NoteLocation::trash, "Move to Trash"},
                           Case{LibraryModel::Relocation::archive, NoteLocation::archive, "Archive"}}) {
    SCOPED_TRACE(test.name);
    ASSERT_TRUE(model->trashOrArchive({a, b}, test.relocation, undo));
    undo->endEventGroup();
    EXPECT_EQ(location(a), test.movedTo);
    EXPECT_EQ(undo->undoActionName(), test.name);

    for (int round = 0; round < 2; ++round) {
      undo->undo();
      EXPECT_EQ(location(a), NoteLocation::notes);
      EXPECT_EQ(location(b), NoteLocation::notes);
      EXPECT_EQ(ids(model->items()), (Strings{b, a}));
      ASSERT_TRUE(undo->canRedo());
      EXPECT_EQ(undo->redoActionName(), test.name);
      undo->redo();
      EXPECT_EQ(location(a), test.movedTo);
      EXPECT_EQ(undo->undoActionName(), test.name);
      EXPECT_FALSE(undo->canRedo());
    }
    undo->undo();
    undo->removeAllActions();
  }
}

TEST_F(LibraryModelCommandsTest, UndoAfterALaterEditKeepsTheEdit) {
  std::string a = library.addNote("A");
  auto undo = std::make_shared<UndoManager>();
  auto model = makeModel();
  ASSERT_TRUE(model->trashOrArchive({a}, LibraryModel::Relocation::archive, undo));
  undo->endEventGroup();
  Note archived = *library.store().note(a);
  library.store().updateText(a, "A edited later", archived.revision, now);
  undo->undo();
  std::optional<Note> restored = library.store().note(a);
  EXPECT_EQ(restored->location, NoteLocation::notes);
  EXPECT_EQ(restored->text, "A edited later");
  undo->redo();
  EXPECT_EQ(library.store().note(a)->location, NoteLocation::archive);
  EXPECT_EQ(library.store().note(a)->text, "A edited later");
}

TEST_F(LibraryModelCommandsTest, MoveWithoutUndoManagerOrIdsRegistersNothing) {
  std::string a = library.addNote("A");
  auto undo = std::make_shared<UndoManager>();
  auto model = makeModel();
  EXPECT_TRUE(model->trashOrArchive({}, LibraryModel::Relocation::trash, undo));
  EXPECT_TRUE(model->trashOrArchive({a}, LibraryModel::Relocation::trash, nullptr));
  EXPECT_FALSE(undo->canUndo());
  EXPECT_EQ(location(a), NoteLocation::trash);
}

TEST_F(LibraryModelCommandsTest, UndoOutlivingTheModelDoesNothing) {
  std::string a = library.addNote("A");
  auto undo = std::make_shared<UndoManager>();
  auto model = makeModel();
  ASSERT_TRUE(model->trashOrArchive({a}, LibraryModel::Relocation::trash, undo));
  undo->endEventGroup();
  model.reset();
  undo->undo();
  EXPECT_EQ(location(a), NoteLocation::trash);
}

TEST_F(LibraryModelCommandsTest, EmptyTrashDeletesOnlyTrashedNotes) {
  std::string kept = library.addNote("Kept");
  std::string trashed = library.addNote("Gone", {.location = NoteLocation::trash});
  std::vector<Strings> asked;
  auto model = makeModel([&](LibraryModel::Services& s) {
    s.emptyTrash = [&](const Strings& ids) {
      asked.push_back(ids);
      (void)library.store().emptyTrash(ids);
    };
  });
  model->emptyTrash();
  model->emptyTrash();
  EXPECT_EQ(asked, (std::vector<Strings>{{trashed}, {}})) << "an empty trash is still asked";
  EXPECT_FALSE(library.store().note(trashed));
  EXPECT_TRUE(library.store().note(kept));
}

TEST_F(LibraryModelCommandsTest, NoteLinkAndArchiveState) {
  std::string archived = library.addNote("A", {.location = NoteLocation::archive});
  std::vector<std::string> copied;
  auto model = makeModel(
      [&](LibraryModel::Services& s) { s.copyText = [&](const std::string& text) { copied.push_back(text); }; });
  EXPECT_TRUE(model->isArchived(archived));
  EXPECT_FALSE(model->isArchived("../../etc"));
  model->copyNoteLink("a/b?c");
  ASSERT_EQ(copied.size(), 1u);
  EXPECT_NE(copied[0].find("://x-callback-url/open-note?id=a%2Fb%3Fc"), std::string::npos);
}

}  // namespace
}  // namespace ravo::testing
