#include <gtest/gtest.h>

#include "EnvironmentFixture.h"
#include "RavoNotesCore/Attachments/AttachmentRetention.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::EnvironmentTest;

class OpenSessionsTest : public EnvironmentTest {
 protected:
  int window1_ = 0;
  int window2_ = 0;
};

TEST_F(OpenSessionsTest, WindowsShareOneSessionThatClosesOnlyWhenNothingNeedsIt) {
  const Note note = make("Shared\n");
  auto first = environment_->session(note.id);
  EXPECT_EQ(environment_->session(note.id), first) << "every window gets the same session";
  EXPECT_EQ(environment_->existingSession(note.id), first);
  environment_->setOpenNotes({note.id}, &window1_);
  environment_->setOpenNotes({note.id}, &window2_);
  type(*first, "typed\n");
  const ListenerToken editor = first->addTextListener([](const std::string&, const ChangeSet&) {});

  environment_->setOpenNotes({}, &window1_);
  EXPECT_EQ(environment_->existingSession(note.id), first) << "the other window still shows it";
  environment_->setOpenNotes({}, &window2_);
  EXPECT_EQ(environment_->existingSession(note.id), first) << "an editor still listens";
  EXPECT_TRUE(environment_->openNoteIds().empty());

  first->removeListener(editor);
  environment_->closeUnshownSessions();
  EXPECT_EQ(environment_->existingSession(note.id), nullptr);
  EXPECT_EQ(storedText(note.id), "Shared\ntyped\n") << "closing commits the text";
  EXPECT_FALSE(environment_->store().retention().contains(note.id));
  EXPECT_NE(environment_->session(note.id), first) << "a later opening is a new session";
}

TEST_F(OpenSessionsTest, UnsavedTextIsNeverClosed) {
  const Note note = make("Draft\n");
  auto session = environment_->session(note.id);
  type(*session, "more\n");
  environment_->sessionFlushFault = [](const std::string&) { throw std::runtime_error("disk full"); };

  environment_->setOpenNotes({}, &window1_);
  environment_->flushAllSessions();
  EXPECT_EQ(environment_->existingSession(note.id), session);
  EXPECT_FALSE(environment_->flushAndCheckSaved(note.id));
  EXPECT_EQ(environment_->unsavedNoteIDs(), std::set<std::string>{note.id});
  EXPECT_EQ(log_.messages(log::Level::error),
            std::vector<std::string>(4, "flush of note " + note.id + " failed: other"))
      << "one line per attempt: closing after setOpenNotes, flushAllSessions' flush and its closing, the check";

  environment_->sessionFlushFault = nullptr;
  EXPECT_TRUE(environment_->flushAndCheckSaved("no such note")) << "nothing open, nothing unsaved";
  environment_->flushAllSessions();
  EXPECT_EQ(environment_->existingSession(note.id), nullptr);
  EXPECT_EQ(storedText(note.id), "Draft\nmore\n");
  EXPECT_TRUE(environment_->unsavedNoteIDs().empty());
}

TEST_F(OpenSessionsTest, ALockedNoteOpensOnlyWhileTheNotesAreUnlockedAndItsJournalIsSealed) {
  setNotesPassword();
  const Note note = makeLocked("Secret plan\n");
  EXPECT_TRUE(environment_->needsUnlock(note.id));
  EXPECT_EQ(testing::expectError<StoreError>([&] { (void)environment_->session(note.id); }).kind,
            StoreError::Kind::noteLocked);
  EXPECT_EQ(environment_->openSessionCount(), 0u);
  EXPECT_FALSE(environment_->store().retention().contains(note.id)) << "a refused opening holds nothing";

  notesUnlocked_ = true;
  EXPECT_FALSE(environment_->needsUnlock(note.id));
  auto session = environment_->session(note.id);
  EXPECT_EQ(session->text(), "Secret plan\n");
  type(*session, "zanzibar\n");
  for (const auto& entry : std::filesystem::directory_iterator(environment_->paths().journal())) {
    EXPECT_EQ(testing::readBytes(entry.path()).find("zanzibar"), std::string::npos) << entry.path();
  }

  auto editor = std::make_shared<testing::RecordingEditor>();
  editor->session = session;
  environment_->addEditor(editor);
  environment_->dropSession(session);
  EXPECT_EQ(editor->dropped, std::vector<std::string>{note.id + " keyed"});
  EXPECT_EQ(environment_->existingSession(note.id), nullptr);
  EXPECT_TRUE(session->isInvalidated());
}

TEST_F(OpenSessionsTest, ObserverTokensCountAcrossBothListsAndEarlyConflictCopiesWaitForTheFirstObserver) {
  environment_->conflictCopyCreated("copy-1");
  environment_->conflictCopyCreated("copy-2");
  std::vector<std::string> heard;
  const auto first = environment_->addConflictCopyObserver([&](const std::string& id) { heard.push_back("1:" + id); });
  const auto rename = environment_->addTagRenameObserver(
      [&](const std::string& a, const std::string& b) { heard.push_back("rename " + a + ">" + b); });
  AppEnvironment::ObserverToken third;
  const auto second = environment_->addConflictCopyObserver([&](const std::string& id) {
    heard.push_back("2:" + id);
    environment_->removeConflictCopyObserver(third);  // removed mid-delivery: not called
  });
  third = environment_->addConflictCopyObserver([&](const std::string& id) { heard.push_back("3:" + id); });
  EXPECT_EQ(std::vector<std::int64_t>({first.id, rename.id, second.id, third.id}),
            std::vector<std::int64_t>({1, 2, 3, 4}));

  environment_->conflictCopyCreated("copy-3");
  environment_->notifyTagRenamed("a", "b");
  environment_->removeTagRenameObserver(rename);
  environment_->notifyTagRenamed("b", "c");
  EXPECT_EQ(heard, std::vector<std::string>({"1:copy-1", "1:copy-2", "1:copy-3", "2:copy-3", "rename a>b"}));
}

class ConfirmingAuthenticator final : public AppAuthenticator {
 public:
  bool canAuthenticate() override { return true; }
  void authenticate(const std::string&, Completion done) override { done(AuthenticationOutcome::succeeded); }
  void cancel() override {}
};

TEST_F(OpenSessionsTest, LockingTheApplicationCommitsEveryOpenNote) {
  environment_.reset();
  auto in = inputs();
  in.authenticator = std::make_unique<ConfirmingAuthenticator>();
  environment_ = AppEnvironment::create(std::move(in));
  bool toggled = false;
  environment_->appLock().setEnabled(true, [&](AppLockToggleResult) { toggled = true; });
  ASSERT_TRUE(toggled);
  ASSERT_TRUE(environment_->appLock().isEnabled());
  const Note note = make("Before the lock\n");
  auto session = environment_->session(note.id);
  type(*session, "typed\n");
  environment_->setOpenNotes({note.id}, &window1_);
  environment_->appLock().lockNow();
  EXPECT_TRUE(environment_->appLock().isLocked());
  EXPECT_EQ(storedText(note.id), "Before the lock\ntyped\n");
  EXPECT_EQ(environment_->existingSession(note.id), session) << "a shown note's session stays open";
}

}  // namespace
}  // namespace ravo
