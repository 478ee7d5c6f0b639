#include <gtest/gtest.h>

#include "RavoNotesCore/LockedNotes/LockedNoteFixture.h"
#include "RavoNotesCore/LockedNotes/LockedNoteRows.h"
#include "RavoNotesCore/LockedNotes/LockedNoteSessionStore.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Privacy/SealedFileRead.h"
#include "RavoNotesCore/Session/NoteSession.h"
#include "RavoNotesCore/Support/Clock.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Text/ThreeWayMerge.h"
#include "TestSupport/ManualDebounceScheduler.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;
using testing::dateAt;
using testing::errorKind;
using testing::expectError;

const std::string secretWord = "wombatlantern";

class LockedNoteEditTests : public testing::LockedNoteTest {
 protected:
  std::int64_t noteCount() { return scalar<std::int64_t>("SELECT count(*) FROM note"); }
};

TEST_F(LockedNoteEditTests, UpdateTextSealsTheTextAndKeepsTheTitleAndTagsInTheClear) {
  const Note note = makeLocked("Old title\n![](photo.png)\n", {{"photo.png", "P"}});
  const LockedNotePayload before = payloadOf(note.id);

  const Note updated = access_->updateText(note.id, "New title\r\n#work " + secretWord + "\r\n![](scan.pdf)\n",
                                           note.revision, dateAt(1'800'000'000'123) + std::chrono::microseconds(600));
  EXPECT_EQ(updated.text, "New title\n#work " + secretWord + "\n![](scan.pdf)\n");
  const Note row = *store_.note(note.id);
  EXPECT_EQ(row.text, "");
  EXPECT_EQ(row.subtitle, "");
  EXPECT_EQ(row.title, "New title");
  EXPECT_EQ(row.revision, note.revision + 1);
  EXPECT_EQ(row.modifiedAt, dateAt(1'800'000'000'124)) << "whole milliseconds, rounded half away from zero";
  EXPECT_EQ(scalar<std::int64_t>("SELECT count(*) FROM note_tag WHERE noteId = ?", {note.id}), 1);
  EXPECT_EQ(searchHits(secretWord), 0);

  const LockedNotePayload after = payloadOf(note.id);
  EXPECT_EQ(after.text, updated.text);
  EXPECT_EQ(after.attachments, before.attachments) << "a new reference brings no file";
  ASSERT_TRUE(after.attachmentIDs->contains("scan.pdf"));
  const std::string scanID = after.attachmentIDs->at("scan.pdf");
  const std::string photoID = after.attachmentIDs->at("photo.png");
  EXPECT_EQ(scalar<bool>("SELECT deletedAt IS NULL FROM attachment WHERE id = ?", {scanID}), true);
  EXPECT_EQ(scalar<bool>("SELECT deletedAt IS NULL FROM attachment WHERE id = ?", {photoID}), false)
      << "the photo the text dropped keeps its entries, its row is marked deleted";

  EXPECT_EQ(access_->note(note.id)->text, updated.text);
}

TEST_F(LockedNoteEditTests, UpdateTextRefusals) {
  const Note note = makeLocked("Locked\n");
  const Note plain = make("Plain\n");
  try {
    (void)access_->updateText(note.id, "stale", note.revision - 1, dateAt(1));
    ADD_FAILURE() << "a stale revision was accepted";
  } catch (const StoreError& error) {
    EXPECT_EQ(error, StoreError::revisionConflict(note.revision));
  }
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>(
                [&] { (void)access_->updateText(plain.id, "x", plain.revision, dateAt(1)); })),
            NotePrivacyError::Kind::invalidPayload);
  database_.pool()->write([&](Database& db) { recordPrivacyTransition(note.id, true, {}, db); });
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>(
                [&] { (void)access_->updateText(note.id, "x", note.revision, dateAt(1)); })),
            NotePrivacyError::Kind::cleanupPending);
  EXPECT_EQ(access_->note(note.id)->text, "Locked\n") << "reading still works while the cleanup is pending";
  EXPECT_EQ(*store_.note(note.id), note);
}

TEST_F(LockedNoteEditTests, AnEditingSessionOfALockedNoteKeepsEverythingSealedOnDisk) {
  const Note note = makeLocked("Diary\n");
  NoteSession::Options options;
  auto scheduler = std::make_shared<testing::ManualDebounceScheduler>();
  options.scheduler = scheduler;
  auto key = std::make_shared<const SymmetricKey>(access_->journalKey());
  auto session =
      NoteSession::open(note.id, std::make_shared<LockedNoteSessionStore>(access_), paths_.journal(), key, options);
  const std::string typed = "Diary\n" + secretWord + "\n";
  ASSERT_EQ(session->apply("t1", session->revision(), ThreeWayMerge::changeSet(session->text(), typed)).kind,
            ApplyResult::Kind::acked);
  EXPECT_EQ(testing::filesHolding(paths_.root(), secretWord), std::vector<std::string>())
      << "the journaled edit is sealed";
  scheduler->advance(1s);
  session->invalidate();
  EXPECT_EQ(access_->note(note.id)->text, typed);
  EXPECT_EQ(store_.note(note.id)->text, "");
  EXPECT_EQ(testing::filesHolding(paths_.root(), secretWord), std::vector<std::string>());
}

// Locking or unlocking a note under an open editor would leave the editor
// writing to a note whose text moved; an open session must therefore be seen
// by the transition's check, and a closed one must no longer be.
TEST_F(LockedNoteEditTests, AnOpenSessionKeepsItsNoteFromChangingLockStateUntilItCloses) {
  struct Case {
    const char* name;
    bool locked;      // the note is locked and the transition removes the lock
    bool invalidate;  // the session is invalidated before it is dropped
  };
  const std::vector<Case> cases = {{"plain, invalidated", false, true},
                                   {"plain, dropped", false, false},
                                   {"locked, invalidated", true, true},
                                   {"locked, dropped", true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Note note = c.locked ? makeLocked("Open\n") : make("Open\n");
    NoteSession::Options options;
    options.scheduler = std::make_shared<testing::ManualDebounceScheduler>();
    std::shared_ptr<NoteSessionStore> sessionStore;
    if (c.locked) {
      sessionStore = std::make_shared<LockedNoteSessionStore>(access_);
    } else {
      sessionStore = std::make_shared<PlainNoteSessionStore>(store_);
    }
    auto key = c.locked ? std::make_shared<const SymmetricKey>(access_->journalKey()) : nullptr;
    auto session = NoteSession::open(note.id, sessionStore, paths_.journal(), key, options);
    auto transition = [&] {
      if (c.locked) {
        access_->removeLock(note.id);
      } else {
        access_->lock(note.id);
      }
    };
    EXPECT_EQ(expectError<NotePrivacyError>(transition).kind, NotePrivacyError::Kind::pendingEdits);
    EXPECT_EQ(store_.note(note.id)->isLocked, c.locked);
    EXPECT_EQ(session->text(), "Open\n") << "the session still edits its note";

    if (c.invalidate) session->invalidate();
    session.reset();
    EXPECT_FALSE(store_.retention().contains(note.id));
    transition();
    EXPECT_EQ(store_.note(note.id)->isLocked, !c.locked);
  }
}

TEST_F(LockedNoteEditTests, CopiesResealTheSourceFilesUnderNewNames) {
  const Note source = makeLocked("Source\n![](a.png)\n![](b.png)\n", {{"a.png", "AAA"}, {"b.png", "BBB"}});
  database_.pool()->write([&](Database& db) {
    db.execute("UPDATE note SET location = 'archive', archivedAt = ?, isPinnedGlobal = 1 WHERE id = ?",
               {systemClock().now(), source.id});
  });
  const LockedNotePayload sourcePayload = payloadOf(source.id);
  const std::vector<std::string> sourceFiles = folderNames(source.id);

  const Note copy = access_->createConflictCopy(source.id, "Kept\n![](a.png)\n", dateAt(1'900'000'000'000));
  const Note copyRow = *store_.note(copy.id);
  EXPECT_TRUE(copyRow.isLocked);
  EXPECT_EQ(copy.text, "Kept\n![](a.png)\n");
  EXPECT_EQ(copyRow.location, NoteLocation::archive);
  EXPECT_TRUE(copyRow.isPinnedGlobal);
  EXPECT_EQ(copyRow.createdAt, source.createdAt);
  EXPECT_EQ(copyRow.modifiedAt, dateAt(1'900'000'000'000));
  const LockedNotePayload copyPayload = payloadOf(copy.id);
  ASSERT_EQ(copyPayload.attachments.size(), 2u);
  for (const auto& [name, stored] : copyPayload.attachments) {
    SCOPED_TRACE(name);
    EXPECT_NE(stored, sourcePayload.attachments.at(name));
    const std::filesystem::path file = folderOf(copy.id) / stored;
    EXPECT_EQ(std::string(asText(ChunkedCipher::decrypt(file, key_, stored, 100))), name == "a.png" ? "AAA" : "BBB");
    EXPECT_EQ(errorKind(expectError<CryptoError>(
                  [&] { (void)ChunkedCipher::decrypt(file, key_, sourcePayload.attachments.at(name), 100); })),
              CryptoError::Kind::tampered);
  }
  EXPECT_EQ(folderNames(source.id), sourceFiles);
  EXPECT_EQ(payloadOf(source.id), sourcePayload);

  const Note selection = access_->createFromSelection(source.id, "Part", dateAt(1'900'000'000'000));
  const Note selectionRow = *store_.note(selection.id);
  EXPECT_EQ(selectionRow.location, NoteLocation::notes);
  EXPECT_FALSE(selectionRow.isPinnedGlobal);
  EXPECT_EQ(selectionRow.createdAt, dateAt(1'900'000'000'000));
  EXPECT_EQ(folderNames(selection.id).size(), 2u);

  std::filesystem::remove(folderOf(source.id) / sourcePayload.attachments.at("b.png"));
  const std::int64_t notes = noteCount();
  try {
    (void)access_->createFromSelection(source.id, "Again", dateAt(1'900'000'000'000));
    ADD_FAILURE() << "copied a missing file";
  } catch (const NotePrivacyError& error) {
    EXPECT_EQ(error,
              NotePrivacyError(NotePrivacyError::Kind::attachmentMissing, sourcePayload.attachments.at("b.png")));
  }
  EXPECT_EQ(noteCount(), notes);
  EXPECT_EQ(scalar<std::int64_t>("SELECT count(*) FROM staging_batch"), 0);
}

TEST_F(LockedNoteEditTests, RecoveryNotesAreSealedAndFoundAgain) {
  const Note note = makeLocked("Source\n");
  const std::string text = "Unsaved\r\n" + secretWord;
  const BrowserRecoveryResult first = access_->preserveBrowserRecovery(note.id, text, note.revision, dateAt(5));
  EXPECT_TRUE(first.created);
  EXPECT_EQ(first.note.text, "Unsaved\n" + secretWord);
  EXPECT_TRUE(store_.note(first.note.id)->isLocked);
  EXPECT_EQ(searchHits(secretWord), 0);
  const BrowserRecoveryResult again = access_->preserveBrowserRecovery(note.id, text, note.revision, dateAt(6));
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.note.id, first.note.id);

  // A recovery note the user trashed is not reused.
  (void)database_.pool()->write([&](Database& db) {
    db.execute("UPDATE note SET location = 'trash', trashedAt = ? WHERE id = ?", {systemClock().now(), first.note.id});
  });
  EXPECT_EQ(errorKind(expectError<FileOperationError>(
                [&] { (void)access_->preserveBrowserRecovery(note.id, text, note.revision, dateAt(7)); })),
            FileOperationError::Kind::writeFileExists);

  const Note plain = make("Unlocked meanwhile\n");
  EXPECT_EQ(errorKind(expectError<FileOperationError>(
                [&] { (void)access_->preserveBrowserRecovery(plain.id, "kept", plain.revision, dateAt(8)); })),
            FileOperationError::Kind::writeNoPermission);
  const BrowserRecoveryResult sealed =
      access_->preserveProtectedBrowserRecovery(plain.id, "kept", plain.revision, dateAt(8));
  EXPECT_TRUE(store_.note(sealed.note.id)->isLocked);
  EXPECT_EQ(sealed.note.text, "kept");
}

TEST_F(LockedNoteEditTests, RecoveryThroughAnAccessOpenedBeforeAPasswordChangeIsRefused) {
  const Note note = makeLocked("Source\n");
  privacy_.changePassword("pw", "new pw", std::nullopt);
  const std::int64_t notes = noteCount();
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>(
                [&] { (void)access_->preserveBrowserRecovery(note.id, "text", note.revision, dateAt(1)); })),
            NotePrivacyError::Kind::accessRevoked);
  EXPECT_EQ(noteCount(), notes);
  access_->acceptPasswordRewrap("new pw");
  EXPECT_TRUE(access_->preserveBrowserRecovery(note.id, "text", note.revision, dateAt(1)).created);
}

TEST_F(LockedNoteEditTests, JournalRecoveryUsesTheNextGenerationWhenTheOldNoteCannotBeReused) {
  const std::string missing = "0190b7a2-4c1e-7d3a-9f00-123456789abc";
  const JournalRecoveryContext context{"journal-recovery:" + missing, "journal-hash", "base-hash", std::nullopt};
  const BrowserRecoveryResult first = access_->restoreMissingJournalText(missing, "orphan", 3, dateAt(1), context);
  EXPECT_TRUE(first.created);
  EXPECT_EQ(access_->restoreMissingJournalText(missing, "orphan", 3, dateAt(2), context).note.id, first.note.id);
  database_.pool()->write([&](Database& db) {
    db.execute("UPDATE note SET deletedAt = ? WHERE id = ?", {systemClock().now(), first.note.id});
  });
  const BrowserRecoveryResult next = access_->restoreMissingJournalText(missing, "orphan", 3, dateAt(3), context);
  EXPECT_TRUE(next.created);
  EXPECT_NE(next.note.id, first.note.id);
  EXPECT_EQ(access_->note(next.note.id)->text, "orphan");
}

}  // namespace
}  // namespace ravo
