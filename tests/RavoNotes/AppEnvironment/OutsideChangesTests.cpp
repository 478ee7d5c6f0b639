#include <gtest/gtest.h>

#include "EnvironmentFixture.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::EnvironmentTest;

class OutsideChangesTest : public EnvironmentTest {
 protected:
  OutsideChangesTest() {
    environment_->addConflictCopyObserver([this](const std::string& id) { copies_.push_back(id); });
    editor_ = std::make_shared<testing::RecordingEditor>();
    environment_->addEditor(editor_);
  }

  // Every text the library holds now, open sessions' texts included.
  std::string everything() const {
    std::string all;
    if (auto open = environment_->existingSession(noteId_)) all += open->text();
    for (const std::string& id : copies_) all += storedText(id);
    if (auto stored = environment_->store().note(noteId_)) all += stored->text;
    return all;
  }

  std::string noteId_;
  std::vector<std::string> copies_;
  std::shared_ptr<testing::RecordingEditor> editor_;
};

TEST_F(OutsideChangesTest, TheToolsEditsOfAnOpenNoteAreTakenInAndNothingIsLost) {
  if (runTool({"--version"}) != 0) GTEST_SKIP() << "the ravonotes tool is not built";
  struct Case {
    std::string name;
    std::string localTyping;  // typed in the app and not yet committed
    std::vector<std::string> tool;
    std::optional<std::string> outcome;  // the logged outcome, when it is fixed
  };
  const std::vector<Case> cases = {
      {"nothing unsaved", "", {"append", "ID", "--content", "from the tool"}, "adopted"},
      {"unsaved text elsewhere",
       "typed in the app\n",
       {"append", "ID", "--position", "beginning", "--content", "from the tool"},
       "merged"},
      {"both rewrote the end", "typed in the app\n", {"overwrite", "ID", "--content", "Plan\nfrom the tool\n"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    copies_.clear();
    noteId_ = make("Plan\nfirst line\n").id;
    auto session = environment_->session(noteId_);
    editor_->session = session;
    if (!c.localTyping.empty()) type(*session, c.localTyping);
    std::vector<std::string> arguments = c.tool;
    std::replace(arguments.begin(), arguments.end(), std::string("ID"), noteId_);
    ASSERT_EQ(runTool(arguments), 0);

    const std::int64_t before = environment_->externalChangeCallCount();
    environment_->noteLockStateDidChange();
    EXPECT_EQ(environment_->externalChangeCallCount(), before + 1);
    EXPECT_EQ(environment_->existingSession(noteId_), session) << "the session stays open";
    EXPECT_NE(everything().find("from the tool"), std::string::npos);
    if (!c.localTyping.empty()) {
      EXPECT_NE(everything().find(c.localTyping), std::string::npos);
    }
    const auto notices = log_.messages(log::Level::notice);
    const std::string prefix = "note " + noteId_ + ": external change ";
    ASSERT_EQ(std::count_if(notices.begin(), notices.end(), [&](const auto& m) { return m.starts_with(prefix); }), 1);
    if (c.outcome) {
      EXPECT_TRUE(log_.logged(log::Level::notice, "app", prefix + *c.outcome));
    }

    log_.clear();
    environment_->noteLockStateDidChange();
    EXPECT_EQ(environment_->externalChangeCallCount(), before + 1) << "no further change, nothing to take in";
    EXPECT_TRUE(log_.messages(log::Level::notice).empty());
    environment_->flushAllSessions();
    EXPECT_TRUE(environment_->unsavedNoteIDs().empty());
  }
}

TEST_F(OutsideChangesTest, ANoteDeletedElsewhereClosesItsSessionAfterItsUnsavedTextIsKept) {
  struct Case {
    std::string name;
    std::string typing;
    bool rescued;
  };
  const std::vector<Case> cases = {{"saved", "", false}, {"unsaved", "typed before the delete\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    copies_.clear();
    editor_->dropped.clear();
    log_.clear();
    noteId_ = make("Doomed\n").id;
    auto session = environment_->session(noteId_);
    editor_->session = session;
    if (!c.typing.empty()) type(*session, c.typing);
    environment_->store().deletePermanently({noteId_});

    const int refreshes = editor_->refreshes;
    environment_->noteLockStateDidChange();
    EXPECT_EQ(editor_->refreshes, refreshes + 1);
    EXPECT_EQ(environment_->existingSession(noteId_), nullptr);
    EXPECT_EQ(editor_->dropped, std::vector<std::string>{noteId_});
    EXPECT_TRUE(log_.logged(log::Level::notice, "app", "1 open notes were deleted elsewhere; closing their sessions"));
    ASSERT_EQ(copies_.size(), c.rescued ? 1u : 0u);
    if (c.rescued) {
      EXPECT_EQ(storedText(copies_[0]), "Doomed\n" + c.typing);
    }
  }
}

TEST_F(OutsideChangesTest, ALockedNotesUnsavedTextWaitsForTheNotesKeyAndAFailedRescueIsLoggedOnce) {
  setNotesPassword();
  notesUnlocked_ = true;
  noteId_ = makeLocked("Sealed\n").id;
  auto session = environment_->session(noteId_);
  type(*session, "unsaved secret\n");
  notesUnlocked_ = false;
  environment_->store().deletePermanently({noteId_});

  environment_->noteLockStateDidChange();
  environment_->noteLockStateDidChange();
  EXPECT_EQ(environment_->existingSession(noteId_), session) << "kept open while the notes are locked";
  EXPECT_TRUE(log_.messages(log::Level::notice).empty()) << "waiting for the key is not a failure";

  // The notes password changed elsewhere: this access can no longer write.
  const Blob original = *environment_->database().pool()->read(
      [](Database& db) { return db.fetchValue<Blob>("SELECT envelope FROM crypto_envelope WHERE id = 1"); });
  const SymmetricKey otherKey = SymmetricKey::generate();
  const std::string replaced =
      CryptoEnvelope::wrapVaultKey(otherKey, "new", CryptoEnvelope::minimumIterations, systemRandom()).json();
  const auto setEnvelope = [&](const Blob& envelope) {
    environment_->database().pool()->write(
        [&](Database& db) { db.execute("UPDATE crypto_envelope SET envelope = ? WHERE id = 1", {envelope}); });
  };
  setEnvelope(Blob(replaced.begin(), replaced.end()));
  notesUnlocked_ = true;
  environment_->noteLockStateDidChange();
  environment_->noteLockStateDidChange();
  EXPECT_EQ(log_.messages(log::Level::notice),
            std::vector<std::string>{"unsaved text of a deleted note stays open until it can be saved: accessRevoked"});
  EXPECT_EQ(environment_->existingSession(noteId_), session);

  setEnvelope(original);
  environment_->noteLockStateDidChange();
  EXPECT_EQ(environment_->existingSession(noteId_), nullptr);
  ASSERT_EQ(copies_.size(), 1u);
  const std::optional<Note> kept = unlockedAccess_->note(copies_[0]);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(kept->isLocked) << "a locked note's text is kept locked";
  EXPECT_EQ(kept->text, "Sealed\nunsaved secret\n");
}

TEST_F(OutsideChangesTest, RemovingNotesDropsTheirSessionsOnlyWhenTheRemovalHeld) {
  noteId_ = make("Trash me\n").id;
  auto session = environment_->session(noteId_);
  editor_->session = session;
  type(*session, "last words\n");
  environment_->store().trash({noteId_}, environment_->database().clock().now());

  EXPECT_THROW(environment_->removingNotes({noteId_}, []() -> void { throw std::runtime_error("refused"); }),
               std::runtime_error);
  EXPECT_EQ(environment_->existingSession(noteId_), session);
  EXPECT_EQ(storedText(noteId_), "Trash me\nlast words\n") << "flushed before the removal ran";

  const auto removed =
      environment_->removingNotes({noteId_}, [&] { return environment_->store().emptyTrash({noteId_}); });
  EXPECT_EQ(removed, std::vector<std::string>{noteId_});
  EXPECT_EQ(environment_->existingSession(noteId_), nullptr);
  EXPECT_EQ(editor_->dropped, std::vector<std::string>{noteId_});
}

}  // namespace
}  // namespace ravo
