#include <gtest/gtest.h>

#include <algorithm>

#include "LibraryModelTestSupport.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "TestSupport/LogCapture.h"

namespace ravo::testing {
namespace {

using Strings = std::vector<std::string>;

class LibraryModelTest : public LibraryModelFixture {};

TEST_F(LibraryModelTest, ListsTheScopeAndNotifiesOnlyRealChanges) {
  std::string first = library.addNote("First");
  std::string second = library.addNote("Second\n#work");
  auto model = makeModel();
  EXPECT_EQ(model->scope(), SidebarScope::notes());
  EXPECT_FALSE(model->workspace());
  EXPECT_TRUE(model->workspaceTagExists());
  EXPECT_EQ(ids(model->items()), (Strings{second, first}));
  EXPECT_EQ(model->counts().notes, 2);
  ASSERT_EQ(model->tagTree().size(), 1u);

  // Reading the same library again, or applying what is shown, changes nothing.
  model->refresh();
  model->applySnapshot({model->items(), model->tagTree(), model->counts(), model->sort(), model->workspaceChoices(),
                        model->workspaceTagExists()});
  mainLoop->runPending();
  EXPECT_TRUE(changes.empty());

  // A write the list shows arrives through the observation: items and counts
  // change, the tag tree does not.
  std::string third = library.addNote("Third");
  mainLoop->runPending();
  EXPECT_EQ(ids(model->items()), (Strings{third, second, first}));
  EXPECT_EQ(std::count(changes.begin(), changes.end(), LibraryProperty::items), 1);
  EXPECT_EQ(std::count(changes.begin(), changes.end(), LibraryProperty::counts), 1);
  EXPECT_EQ(std::count(changes.begin(), changes.end(), LibraryProperty::tagTree), 0);
}

TEST_F(LibraryModelTest, ChangeNotificationsCoalesceIntoOnePendingRefresh) {
  library.addNote("Only");
  auto model = makeModel();
  ASSERT_TRUE(postChange);
  for (int i = 0; i < 1000; ++i) postChange();
  EXPECT_EQ(mainLoop->pendingCount(), 1u);
  mainLoop->runPending();
  // A notification after the refresh ran schedules the next one.
  postChange();
  EXPECT_EQ(mainLoop->pendingCount(), 1u);
  mainLoop->runPending();
  EXPECT_TRUE(changes.empty());

  model->close();
  model->close();
  EXPECT_FALSE(postChange) << "closing cancels the notifier registration";
  EXPECT_TRUE(model->isClosed());
}

TEST_F(LibraryModelTest, NotificationsAfterTheModelIsGoneDoNothing) {
  auto model = makeModel();
  std::function<void()> handler = postChange;
  model.reset();
  handler();  // the token is gone, but a late delivery may still come
  EXPECT_NO_THROW(mainLoop->runPending());
}

TEST_F(LibraryModelTest, ExternalWriteIsPickedUpByTheNotifiedRefresh) {
  auto model = makeModel();
  // Another process writes through its own connection: only the
  // notification tells this one.
  AppDatabase other(library.paths().database());
  NoteStore otherStore(other, std::nullopt, library.paths());
  Note note = otherStore.create("From elsewhere", now);
  postChange();
  mainLoop->runPending();
  EXPECT_EQ(ids(model->items()), Strings{note.id});
}

TEST_F(LibraryModelTest, LocationChangesRestartTheObservation) {
  std::string work = library.addNote("Work note\n#work");
  std::string home = library.addNote("Home note\n#home");
  std::string archived = library.addNote("Old", {.location = NoteLocation::archive});
  auto model = makeModel();
  EXPECT_EQ(ids(model->items()), (Strings{home, work}));

  model->setScope(SidebarScope::archive());
  mainLoop->runPending();
  EXPECT_EQ(ids(model->items()), Strings{archived});

  changes.clear();
  model->setLocation(SidebarScope::notes(), Workspace("work"));
  mainLoop->runPending();
  EXPECT_EQ(ids(model->items()), Strings{work});
  EXPECT_EQ(std::count(changes.begin(), changes.end(), LibraryProperty::scope), 1);
  EXPECT_EQ(std::count(changes.begin(), changes.end(), LibraryProperty::workspace), 1);

  // The same workspace under another spelling is no change.
  changes.clear();
  model->setWorkspace(Workspace("WORK"));
  EXPECT_TRUE(changes.empty());
}

TEST_F(LibraryModelTest, FollowsTagRenamesOfItsScopeAndWorkspace) {
  library.addNote("A\n#work/plans");
  struct Case {
    const char* name;
    SidebarScope scope;
    std::optional<std::string> workspace;
    std::string from, to;
    SidebarScope expectedScope;
    std::optional<std::string> expectedWorkspace;
  };
  const Case cases[] = {
      {"unrelated", SidebarScope::tag("work"), std::nullopt, "home", "house", SidebarScope::tag("work"), std::nullopt},
      {"scope tag", SidebarScope::tag("work/plans"), std::nullopt, "work", "job", SidebarScope::tag("job/plans"),
       std::nullopt},
      {"workspace", SidebarScope::notes(), "work", "work", "job", SidebarScope::notes(), "job"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = makeModel();
    model->setLocation(c.scope, c.workspace ? std::optional<Workspace>(Workspace(*c.workspace)) : std::nullopt);
    changes.clear();
    model->followTagRename(c.from, c.to);
    EXPECT_EQ(model->scope(), c.expectedScope);
    EXPECT_EQ(model->workspace() ? std::optional<std::string>(model->workspace()->path()) : std::nullopt,
              c.expectedWorkspace);
    if (std::string(c.name) == "unrelated") {
      EXPECT_TRUE(changes.empty());
    }
  }
}

TEST_F(LibraryModelTest, SelectChoosesTheFocus) {
  std::string a = library.addNote("A");
  std::string b = library.addNote("B");
  std::string c = library.addNote("C");
  // Listed newest first: c, b, a.
  struct Case {
    const char* name;
    std::optional<std::string> focusBefore;
    std::set<std::string> select;
    std::optional<std::string> focus;
  };
  const Case cases[] = {
      {"one id", a, {b}, b},
      {"focused among them", a, {a, c}, a},
      {"first in list order", std::nullopt, {a, b}, b},
      {"none listed", a, {"unknown-1", "unknown-2"}, std::nullopt},
      {"empty", a, {}, std::nullopt},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    auto model = makeModel();
    model->setFocusedNoteID(test.focusBefore);
    model->select(test.select);
    EXPECT_EQ(model->selectedNoteIDs(), test.select);
    EXPECT_EQ(model->focusedNoteID(), test.focus);
  }
}

TEST_F(LibraryModelTest, ReconcileKeepsSelectionAndFocusInsideTheList) {
  std::string a = library.addNote("A");
  std::string b = library.addNote("B");
  auto model = makeModel();
  model->select({a, b, "gone"});
  model->setFocusedNoteID(a);
  model->reconcileSelection();
  EXPECT_EQ(model->selectedNoteIDs(), (std::set<std::string>{a, b}));
  EXPECT_EQ(model->focusedNoteID(), a);

  model->setFocusedNoteID("gone");
  model->reconcileSelection();
  EXPECT_EQ(model->focusedNoteID(), b) << "the first listed note";
  EXPECT_EQ(model->selectedNoteIDs(), std::set<std::string>{b});

  model->setScope(SidebarScope::trash());
  mainLoop->runPending();
  model->reconcileSelection();
  EXPECT_FALSE(model->focusedNoteID());
  EXPECT_TRUE(model->selectedNoteIDs().empty());
}

TEST_F(LibraryModelTest, FocusOutsideTheListShowsItsRowAndIsRemembered) {
  std::string listed = library.addNote("Listed");
  std::string archived = library.addNote("Archived", {.location = NoteLocation::archive});
  std::vector<std::set<std::string>> opened;
  auto model = makeModel([&](LibraryModel::Services& s) {
    s.setOpenNotes = [&](const std::set<std::string>& ids) { opened.push_back(ids); };
  });
  model->setFocusedNoteID(archived);
  ASSERT_TRUE(model->unlistedFocusedItem());
  EXPECT_EQ(model->unlistedFocusedItem()->title, "Archived");
  model->setFocusedNoteID(listed);
  EXPECT_FALSE(model->unlistedFocusedItem());
  EXPECT_EQ(model->history().entries(), (Strings{archived, listed}));
  EXPECT_EQ(opened, (std::vector<std::set<std::string>>{{archived}, {listed}}));

  model->close();
  EXPECT_EQ(opened.back(), std::set<std::string>{});
  model->setFocusedNoteID(archived);
  EXPECT_EQ(model->focusedNoteID(), archived) << "still stored after close";
  EXPECT_EQ(model->history().entries().size(), 2u) << "but no longer visited";
}

TEST_F(LibraryModelTest, BackAndForwardSkipNotesThatAreGone) {
  std::string a = library.addNote("A");
  std::string b = library.addNote("B");
  std::string c = library.addNote("C");
  auto model = makeModel();
  for (const std::string& id : {a, b, c}) model->select({id});
  library.store().deletePermanently({b});
  mainLoop->runPending();

  model->goBack();
  EXPECT_EQ(model->focusedNoteID(), a) << "b is gone and skipped";
  EXPECT_EQ(model->selectedNoteIDs(), std::set<std::string>{a});
  changes.clear();
  model->goBack();
  EXPECT_EQ(model->focusedNoteID(), a) << "nothing before a";
  EXPECT_EQ(changes, std::vector<LibraryProperty>{LibraryProperty::history});
  model->goForward();
  EXPECT_EQ(model->focusedNoteID(), c);
  EXPECT_EQ(model->history().entries(), (Strings{a, b, c})) << "moving does not rewrite the history";
}

TEST_F(LibraryModelTest, RevealSwitchesScopeOrLeavesTheWorkspace) {
  std::string work = library.addNote("Work\n#work");
  std::string trashed = library.addNote("Trashed", {.location = NoteLocation::trash});
  std::string outside = library.addNote("Home\n#home");
  auto model = makeModel();

  model->revealNote(trashed);
  EXPECT_EQ(model->scope(), SidebarScope::trash());
  EXPECT_EQ(ids(model->items()), Strings{trashed});
  EXPECT_EQ(model->focusedNoteID(), trashed);
  EXPECT_EQ(model->selectedNoteIDs(), std::set<std::string>{trashed});

  model->setLocation(SidebarScope::notes(), Workspace("work"));
  mainLoop->runPending();
  model->revealNote(outside);
  EXPECT_FALSE(model->workspace());
  EXPECT_EQ(model->scope(), SidebarScope::notes());
  EXPECT_EQ(model->focusedNoteID(), outside);

  changes.clear();
  model->revealNote("00000000-0000-0000-0000-000000000000");
  model->showNote(trashed);
  EXPECT_TRUE(changes.empty()) << "unknown and trashed notes change nothing";
  EXPECT_EQ(model->focusedNoteID(), outside);
  (void)work;
}

TEST_F(LibraryModelTest, BannersQueueWithoutRepeats) {
  auto model = makeModel();
  const LibraryBanner a = banners::CommandFailed{"trash"};
  const LibraryBanner b = banners::TagOperationFailed{"The tag could not be renamed."};
  model->showBanner(a);
  model->showBanner(a);
  EXPECT_TRUE(model->queuedBanners().empty());
  model->showBanner(b);
  model->showBanner(a);
  model->showBanner(b);
  EXPECT_EQ(model->banner(), a);
  EXPECT_EQ(model->queuedBanners(), std::vector<LibraryBanner>{b});

  model->setBanner(LibraryBanner(banners::JournalsMovedAside{2}));
  EXPECT_EQ(model->queuedBanners(), std::vector<LibraryBanner>{b}) << "replacing leaves the queue";
  model->dismissBanner();
  EXPECT_EQ(model->banner(), b);
  model->dismissBanner();
  EXPECT_FALSE(model->banner());
}

TEST_F(LibraryModelTest, ConflictCopiesGatherInOneBanner) {
  auto model = makeModel([](LibraryModel::Services& s) {
    s.takePendingConflictCopies = [] { return Strings{"copy-1"}; };
    s.launchJournalCounts = {[] { return std::optional<std::int64_t>(4); }};
  });
  model->followConflictCopy("copy-2");
  EXPECT_EQ(model->banner(), LibraryBanner(banners::ConflictCopiesCreated{{"copy-1", "copy-2"}}))
      << "a pending copy takes the banner before the launch banner";

  model->setBanner(LibraryBanner(banners::TagOperationFailed{"x"}));
  model->showBanner(banners::ConflictCopiesCreated{{"copy-3"}});
  model->followConflictCopy("copy-4");
  const std::vector<LibraryBanner> queued = {banners::ConflictCopiesCreated{{"copy-3", "copy-4"}}};
  EXPECT_EQ(model->queuedBanners(), queued);
}

TEST_F(LibraryModelTest, LaunchBannerTakesTheFirstNonZeroSource) {
  bool recordingRemoved = true;
  auto model = makeModel([&](LibraryModel::Services& s) {
    using Count = std::optional<std::int64_t>;
    s.launchJournalCounts = {[] { return Count(0); }, [] { return Count(); },
                             []() -> Count { throw std::runtime_error("unreadable"); }, [] { return Count(3); },
                             [] { return Count(2); }};
    s.takeVoiceRecordingRemoved = [&] { return std::exchange(recordingRemoved, false); };
  });
  EXPECT_EQ(model->banner(), LibraryBanner(banners::JournalsMovedAside{3}));
  EXPECT_EQ(model->queuedBanners(), std::vector<LibraryBanner>{banners::VoiceRecordingRemoved{}});
  EXPECT_FALSE(recordingRemoved);
}

TEST_F(LibraryModelTest, ShowConflictCopiesSelectsThem) {
  std::string copyA = library.addNote("Copy A");
  std::string copyB = library.addNote("Copy B", {.location = NoteLocation::archive});
  auto model = makeModel();
  model->setScope(SidebarScope::archive());
  model->followConflictCopy(copyA);
  model->followConflictCopy(copyB);
  model->showConflictCopies();
  EXPECT_FALSE(model->banner());
  EXPECT_EQ(model->scope(), SidebarScope::notes());
  EXPECT_EQ(model->selectedNoteIDs(), (std::set<std::string>{copyA, copyB}));
  EXPECT_EQ(model->focusedNoteID(), copyA);
}

TEST_F(LibraryModelTest, NewNotesCarryTheWindowsTags) {
  struct Case {
    const char* name;
    SidebarScope scope;
    std::optional<std::string> workspace;
    TagPosition position;
    std::string text;
    std::int64_t offset;
  };
  const Case cases[] = {
      {"plain", SidebarScope::notes(), std::nullopt, TagPosition::top, "", 0},
      {"tag at top", SidebarScope::tag("wörk"), std::nullopt, TagPosition::top, "#wörk\n\n", 7},
      {"tag at bottom", SidebarScope::tag("work"), std::nullopt, TagPosition::bottom, "\n\n#work", 0},
      {"workspace too", SidebarScope::tag("home"), "work", TagPosition::top, "#home #work\n\n", 13},
      {"no repeat", SidebarScope::tag("Work"), "work", TagPosition::top, "#Work\n\n", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings(library.database()).setTagPosition(c.position);
    auto model = makeModel();
    model->setLocation(c.scope, c.workspace ? std::optional<Workspace>(Workspace(*c.workspace)) : std::nullopt);
    LibraryModel::Caret caret = model->createNote();
    std::optional<Note> note = library.store().note(caret.noteId);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text, c.text);
    EXPECT_EQ(caret.utf16Offset, c.offset);

    model->revealCreatedNote(caret.noteId, caret.utf16Offset);
    EXPECT_EQ(model->newNoteCaret(), caret);
    EXPECT_EQ(model->focusedNoteID(), caret.noteId);
    EXPECT_EQ(model->selectedNoteIDs(), std::set<std::string>{caret.noteId});
    model->revealCreatedNote(caret.noteId, std::nullopt);
    EXPECT_FALSE(model->newNoteCaret());
  }
}

TEST_F(LibraryModelTest, InvalidScopeTagRefusesToCreate) {
  auto model = makeModel();
  model->setScope(SidebarScope::tag("  "));
  EXPECT_ANY_THROW((void)model->createNote());
}

}  // namespace
}  // namespace ravo::testing
