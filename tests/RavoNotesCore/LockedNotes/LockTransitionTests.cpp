#include <gtest/gtest.h>

#include "RavoNotesCore/Attachments/AttachmentRetention.h"
#include "RavoNotesCore/Crypto/ChunkedCipher.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/LockedNotes/LockedNoteFixture.h"
#include "RavoNotesCore/LockedNotes/LockedNoteRows.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Support/Clock.h"

namespace ravo {
namespace {

using testing::attachmentBytes;
using testing::errorKind;
using testing::expectError;
using testing::filesHolding;
using testing::readWholeFile;

const std::string secretWord = "zebracornquill";
const std::string photoBytes = attachmentBytes("PHOTO-PLAIN-BYTES-4711|", 150'000);
const std::string reportBytes = attachmentBytes("REPORT-PLAIN-BYTES-0815|", 3'000);
const std::string noteText =
    "Groceries\nbuy " + secretWord + " today\n![](photo.png)\n[report.pdf](report.pdf)<!-- {} -->\n";

class LockTransitionTests : public testing::LockedNoteTest {
 protected:
  // A plain note with two attachments, a history snapshot, a thumbnail and
  // journal files that hold its text.
  Note makeRichNote() {
    Note note = make(noteText);
    putFile(note.id, "photo.png", photoBytes);
    putFile(note.id, "report.pdf", reportBytes);
    database_.pool()->write([&](Database& db) {
      db.execute("INSERT INTO note_snapshot(id, noteId, takenAt, text) VALUES(?, ?, ?, ?)",
                 {newTimeOrderedID(systemClock().now()), note.id, systemClock().now(), "older " + secretWord});
    });
    testing::writeWholeFile(paths_.thumbnails() / note.id / "photo.png.jpg", photoBytes.substr(0, 5000));
    testing::writeWholeFile(paths_.journal() / (note.id + ".jsonl"), "");
    testing::writeWholeFile(paths_.journal() / (note.id + ".base"), noteText);
    return note;
  }
};

TEST_F(LockTransitionTests, LockedNoteLeavesNoPlaintextAnywhereInTheLibraryFolder) {
  const Note note = makeRichNote();
  ASSERT_EQ(searchHits(secretWord), 1);

  access_->lock(note.id);

  EXPECT_FALSE(hasMarker(note.id));
  for (const std::string& needle : {secretWord, photoBytes.substr(0, 40), reportBytes.substr(0, 40)}) {
    SCOPED_TRACE(needle);
    EXPECT_EQ(filesHolding(paths_.root(), needle), std::vector<std::string>());
  }
  EXPECT_EQ(searchHits(secretWord), 0);
  EXPECT_FALSE(std::filesystem::exists(paths_.thumbnails() / note.id));
  EXPECT_FALSE(std::filesystem::exists(paths_.journal() / (note.id + ".base")));

  const LockedNotePayload payload = payloadOf(note.id);
  ASSERT_EQ(payload.attachments.size(), 2u);
  std::vector<std::string> stored;
  for (const auto& [name, storedName] : payload.attachments) stored.push_back(storedName);
  std::sort(stored.begin(), stored.end());
  EXPECT_EQ(folderNames(note.id), stored) << "the folder holds only the sealed files";
  const std::string sealedPhoto = paths_.attachments() / note.id / payload.attachments.at("photo.png");
  EXPECT_EQ(ChunkedCipher::plaintextSize(sealedPhoto), photoBytes.size());

  const Note row = *store_.note(note.id);
  EXPECT_TRUE(row.isLocked);
  EXPECT_EQ(row.text, "");
  EXPECT_EQ(row.title, "Groceries") << "the title stays in the clear";
  EXPECT_EQ(row.revision, note.revision + 1);
  EXPECT_EQ(row.modifiedAt, note.modifiedAt);
  EXPECT_EQ(access_->note(note.id)->text, noteText);
  EXPECT_EQ(scalar<std::int64_t>("SELECT count(*) FROM attachment WHERE noteId = ? AND ocrState = 'locked' AND "
                                 "filename LIKE '%.qch' AND deletedAt IS NULL",
                                 {note.id}),
            2);

  access_->removeLock(note.id);

  EXPECT_FALSE(hasMarker(note.id));
  EXPECT_EQ(folderNames(note.id), (std::vector<std::string>{"photo.png", "report.pdf"}));
  EXPECT_EQ(readWholeFile(paths_.attachments() / note.id / "photo.png"), photoBytes);
  EXPECT_EQ(readWholeFile(paths_.attachments() / note.id / "report.pdf"), reportBytes);
  const Note unlocked = *store_.note(note.id);
  EXPECT_FALSE(unlocked.isLocked);
  EXPECT_FALSE(unlocked.encryptedPayload);
  EXPECT_EQ(unlocked.text, noteText);
  EXPECT_EQ(unlocked.revision, note.revision + 2);
  EXPECT_EQ(searchHits(secretWord), 1);
  EXPECT_EQ(scalar<std::string>("SELECT text FROM note_snapshot WHERE noteId = ?", {note.id}), "older " + secretWord);
  EXPECT_EQ(scalar<std::string>("SELECT group_concat(filename || '=' || filenameKey, ',') FROM (SELECT * FROM "
                                "attachment WHERE noteId = ? AND deletedAt IS NULL ORDER BY filename)",
                                {note.id}),
            "photo.png=photo.png,report.pdf=report.pdf");
}

TEST_F(LockTransitionTests, LockKeepsAttachmentIdsAndMatchesFilesToRowsByNameKey) {
  // The text names Photo.PNG as photo.png (one attachment by key), refers to
  // a file that is gone, and the folder holds a file no row knows.
  Note note = make("Title\n![](photo.png)\n![](gone.png)\n");
  putFile(note.id, "Photo.PNG", "p");
  putFile(note.id, "stray.txt", "s");
  const std::string photoID =
      scalar<std::string>("SELECT id FROM attachment WHERE noteId = ? AND filename = 'photo.png'", {note.id});
  const std::string goneID =
      scalar<std::string>("SELECT id FROM attachment WHERE noteId = ? AND filename = 'gone.png'", {note.id});

  access_->lock(note.id);

  const LockedNotePayload payload = payloadOf(note.id);
  const auto& ids = *payload.attachmentIDs;
  EXPECT_EQ(ids.at("Photo.PNG"), photoID);
  EXPECT_EQ(ids.at("gone.png"), goneID);
  EXPECT_FALSE(ids.contains("photo.png"));
  ASSERT_TRUE(ids.contains("stray.txt"));
  EXPECT_TRUE(AttachmentFiles::isUUID(ids.at("stray.txt")));
  EXPECT_EQ(payload.attachments, (std::map<std::string, std::string>{{"Photo.PNG", photoID + ".qch"},
                                                                     {"stray.txt", ids.at("stray.txt") + ".qch"}}));
  EXPECT_EQ(scalar<std::int64_t>("SELECT count(*) FROM attachment WHERE noteId = ? AND deletedAt IS NULL", {note.id}),
            2)
      << "the rows the text refers to stay live, the stray file's row is marked deleted";

  access_->removeLock(note.id);
  EXPECT_EQ(folderNames(note.id), (std::vector<std::string>{"Photo.PNG", "stray.txt"}));
  EXPECT_EQ(scalar<std::string>("SELECT filenameKey FROM attachment WHERE id = ? AND deletedAt IS NULL", {photoID}),
            "photo.png")
      << "the row keeps its id through the lock and back";
}

TEST_F(LockTransitionTests, LockWithoutAttachmentsWritesAnEmptyMapAndFindsNothing) {
  Note note = make("Plain\n" + secretWord + "\n");
  access_->lock(note.id);
  const LockedNotePayload payload = payloadOf(note.id);
  EXPECT_TRUE(payload.attachments.empty());
  ASSERT_TRUE(payload.attachmentIDs);
  EXPECT_TRUE(payload.attachmentIDs->empty());
  EXPECT_EQ(searchHits(secretWord), 0);
  EXPECT_EQ(scalar<std::int64_t>("SELECT count(*) FROM note_search_content WHERE noteId = ?", {note.id}), 0);
}

TEST_F(LockTransitionTests, LockingALockedNoteOnlyProvesTheKey) {
  Note note = make("Twice\n");
  access_->lock(note.id);
  const std::int64_t revision = *store_.revision(note.id);

  access_->lock(note.id);
  EXPECT_EQ(*store_.revision(note.id), revision) << "nothing is written";

  LockedNoteAccess stranger(store_, SymmetricKey::generate(), *privacy_.envelope());
  EXPECT_EQ(errorKind(expectError<CryptoError>([&] { stranger.lock(note.id); })), CryptoError::Kind::tampered);
}

TEST_F(LockTransitionTests, LockingALockedNoteFinishesItsPendingCleanup) {
  Note note = make("Pending\n");
  access_->lock(note.id);
  database_.pool()->write([&](Database& db) { recordPrivacyTransition(note.id, true, {}, db); });
  putFile(note.id, "left-over.png", "plain");

  access_->lock(note.id);
  EXPECT_FALSE(hasMarker(note.id));
  EXPECT_EQ(folderNames(note.id), std::vector<std::string>());
}

TEST_F(LockTransitionTests, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(const Note&)> arrange;
    NotePrivacyError::Kind expected;
  };
  const std::vector<Case> cases = {
      {"pending transition",
       [&](const Note& note) {
         database_.pool()->write([&](Database& db) { recordPrivacyTransition(note.id, false, {}, db); });
       },
       NotePrivacyError::Kind::cleanupPending},
      {"staging batch row",
       [&](const Note& note) {
         database_.pool()->write([&](Database& db) {
           db.execute("INSERT INTO staging_batch(id, noteId, replacing, filenames, createdAt) VALUES(?, ?, 0, '[]', ?)",
                      {AttachmentFiles::newBatchID(), note.id, systemClock().now()});
         });
       },
       NotePrivacyError::Kind::pendingAttachments},
      {"open editing session", [&](const Note& note) { store_.retention().retain(note.id); },
       NotePrivacyError::Kind::pendingEdits},
      {"journal edits",
       [&](const Note& note) { testing::writeWholeFile(paths_.journal() / (note.id + ".jsonl"), "{}\n"); },
       NotePrivacyError::Kind::pendingEdits},
      {"unreplayed journal",
       [&](const Note& note) { testing::writeWholeFile(paths_.journal() / (note.id + ".1.unreplayed.jsonl"), ""); },
       NotePrivacyError::Kind::pendingEdits},
      {"folder holds a folder",
       [&](const Note& note) { std::filesystem::create_directories(folderOf(note.id) / "sub"); },
       NotePrivacyError::Kind::invalidPayload},
      {"folder holds a link",
       [&](const Note& note) {
         std::filesystem::create_directories(folderOf(note.id));
         std::filesystem::create_symlink("/etc/hostname", folderOf(note.id) / "link.png");
       },
       NotePrivacyError::Kind::invalidPayload},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note note = make("Refused\n" + secretWord + "\n![](a.png)\n");
    putFile(note.id, "a.png", photoBytes.substr(0, 100));
    c.arrange(note);
    const bool hadMarker = hasMarker(note.id);
    EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { access_->lock(note.id); })), c.expected);
    const Note after = *store_.note(note.id);
    EXPECT_FALSE(after.isLocked);
    EXPECT_EQ(after.revision, note.revision);
    EXPECT_EQ(hasMarker(note.id), hadMarker);
    EXPECT_EQ(readWholeFile(folderOf(note.id) / "a.png"), photoBytes.substr(0, 100));
    EXPECT_EQ(
        scalar<std::int64_t>("SELECT count(*) FROM staging_batch WHERE noteId = ? AND filenames <> '[]'", {note.id}),
        0);
    store_.retention().release(note.id);
  }
  EXPECT_EQ(errorKind(expectError<StoreError>([&] { access_->lock("0190b7a2-4c1e-7d3a-9f00-123456789abc"); })),
            StoreError::Kind::noteNotFound);
}

TEST_F(LockTransitionTests, RemoveLockRefusals) {
  Note plain = make("Plain\n");
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { access_->removeLock(plain.id); })),
            NotePrivacyError::Kind::invalidPayload);

  Note note = make("Locked\n![](photo.png)\n");
  putFile(note.id, "photo.png", photoBytes);
  access_->lock(note.id);
  const std::int64_t revision = *store_.revision(note.id);
  const std::string stored = payloadOf(note.id).attachments.at("photo.png");
  std::filesystem::remove(folderOf(note.id) / stored);
  try {
    access_->removeLock(note.id);
    ADD_FAILURE() << "removed the lock without its file";
  } catch (const NotePrivacyError& error) {
    EXPECT_EQ(error, NotePrivacyError(NotePrivacyError::Kind::attachmentMissing, "photo.png"));
  }
  EXPECT_TRUE(store_.note(note.id)->isLocked);
  EXPECT_EQ(*store_.revision(note.id), revision);

  // A sealed file whose bytes were swapped for another note's fails as a whole.
  Note other = make("Other\n![](x.png)\n");
  putFile(other.id, "x.png", reportBytes);
  access_->lock(other.id);
  std::filesystem::copy_file(folderOf(other.id) / payloadOf(other.id).attachments.at("x.png"),
                             folderOf(note.id) / stored);
  EXPECT_EQ(errorKind(expectError<CryptoError>([&] { access_->removeLock(note.id); })), CryptoError::Kind::tampered);
  EXPECT_TRUE(store_.note(note.id)->isLocked);
  EXPECT_EQ(folderNames(note.id), std::vector<std::string>{stored});

  access_->revoke();
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { access_->removeLock(other.id); })),
            NotePrivacyError::Kind::accessRevoked);
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { access_->lock(plain.id); })),
            NotePrivacyError::Kind::accessRevoked);
}

TEST_F(LockTransitionTests, SnapshotsThatDoNotOpenAreDroppedOnUnlock) {
  Note note = make("History\n");
  access_->lock(note.id);
  database_.pool()->write([&](Database& db) {
    db.execute("INSERT INTO note_snapshot(id, noteId, takenAt, sealedText) VALUES(?, ?, ?, ?)",
               {newTimeOrderedID(systemClock().now()), note.id, systemClock().now(), Blob{1, 2, 3}});
  });
  access_->removeLock(note.id);
  EXPECT_EQ(scalar<std::int64_t>("SELECT count(*) FROM note_snapshot WHERE noteId = ?", {note.id}), 0);
}

TEST_F(LockTransitionTests, LockedAttachmentRowsFollowTheTextAndNeverTakeAnotherNotesRow) {
  Note note = make("Rows\n![](photo.png)\n");
  Note other = make("Other\n![](mine.png)\n");
  const std::string foreignID = scalar<std::string>("SELECT id FROM attachment WHERE noteId = ?", {other.id});
  const std::string id = newTimeOrderedID(systemClock().now());
  const std::map<std::string, std::string> attachments = {{"photo.png", id + ".qch"}};

  auto liveRows = [&] {
    return scalar<std::int64_t>("SELECT count(*) FROM attachment WHERE id = ? AND deletedAt IS NULL", {id});
  };
  database_.pool()->write(
      [&](Database& db) { writeLockedAttachmentRows("Rows\n", attachments, std::nullopt, note.id, db); });
  EXPECT_EQ(liveRows(), 0) << "a name the text does not refer to is marked deleted";
  database_.pool()->write([&](Database& db) {
    writeLockedAttachmentRows("Rows\n![](PHOTO.png)\n", attachments, std::nullopt, note.id, db);
  });
  EXPECT_EQ(liveRows(), 1) << "another spelling of the name brings it back";

  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] {
              database_.pool()->write([&](Database& db) {
                writeLockedAttachmentRows("", {{"mine.png", foreignID + ".qch"}}, std::nullopt, note.id, db);
              });
            })),
            NotePrivacyError::Kind::invalidPayload);
  EXPECT_EQ(scalar<std::string>("SELECT noteId || ':' || filename FROM attachment WHERE id = ?", {foreignID}),
            other.id + ":mine.png");
}

TEST_F(LockTransitionTests, InsertLockedNoteSealsTheTextFromTheStart) {
  const std::string id = newTimeOrderedID(systemClock().now());
  const Note inserted = database_.pool()->write(
      [&](Database& db) { return insertLockedNote(id, "Recovered\r\nwith #tag/sub and " + secretWord, key_, db); });
  EXPECT_EQ(inserted.text, "Recovered\nwith #tag/sub and " + secretWord);
  const Note row = *store_.note(id);
  EXPECT_TRUE(row.isLocked);
  EXPECT_EQ(row.text, "");
  EXPECT_EQ(row.title, "Recovered");
  EXPECT_EQ(row.revision, 1);
  EXPECT_EQ(access_->note(id)->text, inserted.text);
  EXPECT_EQ(scalar<std::int64_t>("SELECT count(*) FROM note_tag WHERE noteId = ?", {id}), 2);
  EXPECT_EQ(searchHits(secretWord), 0);
  EXPECT_FALSE(hasMarker(id));
}

}  // namespace
}  // namespace ravo
