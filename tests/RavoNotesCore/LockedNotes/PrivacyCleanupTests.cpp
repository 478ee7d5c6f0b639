#include <gtest/gtest.h>

#include <latch>
#include <thread>

#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/Attachments/BatchLock.h"
#include "RavoNotesCore/LockedNotes/BackupPlaintextPurge.h"
#include "RavoNotesCore/LockedNotes/LockedNoteFixture.h"
#include "RavoNotesCore/LockedNotes/LockedNoteRows.h"
#include "RavoNotesCore/Support/Clock.h"

namespace ravo {
namespace {

using testing::errorKind;
using testing::expectError;

class PrivacyCleanupTests : public testing::LockedNoteTest {
 protected:
  void mark(const std::string& noteId, bool targetLocked, std::vector<std::string> keep) {
    database_.pool()->write([&](Database& db) { recordPrivacyTransition(noteId, targetLocked, keep, db); });
  }
  void putJournal(const std::string& name, std::string_view bytes) {
    testing::writeWholeFile(paths_.journal() / name, bytes);
  }
  bool journalHas(const std::string& name) const { return std::filesystem::exists(paths_.journal() / name); }
};

TEST_F(PrivacyCleanupTests, MarkerIsStoredSortedAsAJSONArray) {
  Note note = make("Marker\n");
  mark(note.id, true, {"b.qch", "a.qch", "B.qch"});
  EXPECT_EQ(scalar<std::string>("SELECT filenames FROM privacy_transition WHERE noteId = ?", {note.id}),
            R"(["B.qch","a.qch","b.qch"])");
  EXPECT_EQ(scalar<bool>("SELECT targetLocked FROM privacy_transition WHERE noteId = ?", {note.id}), true);
}

TEST_F(PrivacyCleanupTests, ScenesAfterALock) {
  const std::string stored = "0190b7a2-4c1e-7d3a-9f00-123456789abc.qch";
  struct Case {
    const char* name;
    std::function<void(const std::string& id)> arrange;
    std::optional<NotePrivacyError::Kind> expected;
    std::function<void(const std::string& id)> check;
  };
  const std::vector<Case> cases = {
      {"a file put in by hand is removed",
       [&](const std::string& id) {
         putFile(id, stored, "sealed");
         putFile(id, "dropped-in.png", "plain");
         putFile(id, ".hidden", "plain");
       },
       std::nullopt, [&](const std::string& id) { EXPECT_EQ(folderNames(id), std::vector<std::string>{stored}); }},
      {"no attachment folder", [](const std::string&) {}, std::nullopt, [](const std::string&) {}},
      {"plain journal edits wait for their replay",
       [&](const std::string& id) { putJournal(id + ".jsonl", "{\"edit\":1}\n"); },
       NotePrivacyError::Kind::pendingEdits, [&](const std::string& id) { EXPECT_TRUE(journalHas(id + ".jsonl")); }},
      {"empty entries and plain base files go, sealed ones stay",
       [&](const std::string& id) {
         putJournal(id + ".jsonl", "");
         putJournal(id + ".base", "plain base text");
         putJournal(id + ".sealed.jsonl", "QJE1:abc");
         putJournal(id + ".sealed.base", "QJB1:abc");
       },
       std::nullopt,
       [&](const std::string& id) {
         EXPECT_FALSE(journalHas(id + ".jsonl"));
         EXPECT_FALSE(journalHas(id + ".base"));
         EXPECT_TRUE(journalHas(id + ".sealed.jsonl"));
         EXPECT_TRUE(journalHas(id + ".sealed.base"));
       }},
      {"a kept name that is no stored name",
       [&](const std::string& id) {
         mark(id, true, {"notes.txt"});
         putFile(id, "notes.txt", "plain");
       },
       NotePrivacyError::Kind::cleanupPending,
       [&](const std::string& id) { EXPECT_EQ(folderNames(id), std::vector<std::string>{"notes.txt"}); }},
      {"staged files not installed yet",
       [&](const std::string& id) {
         database_.pool()->write([&](Database& db) {
           db.execute("INSERT INTO staging_batch(id, noteId, replacing, filenames, createdAt) VALUES(?, ?, 0, '[]', ?)",
                      {AttachmentFiles::newBatchID(), id, systemClock().now()});
         });
       },
       NotePrivacyError::Kind::cleanupPending, [](const std::string&) {}},
      {"thumbnails go",
       [&](const std::string& id) { testing::writeWholeFile(paths_.thumbnails() / id / "a.jpg", "thumb"); },
       std::nullopt, [&](const std::string& id) { EXPECT_FALSE(std::filesystem::exists(paths_.thumbnails() / id)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Note note = make("Scene\n");
    mark(note.id, true, {stored});
    c.arrange(note.id);
    if (c.expected) {
      EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { privacy_.finishPendingCleanup(note.id); })), *c.expected);
      EXPECT_TRUE(hasMarker(note.id)) << "the marker stays until the cleanup succeeds";
    } else {
      privacy_.finishPendingCleanup(note.id);
      EXPECT_FALSE(hasMarker(note.id));
    }
    c.check(note.id);
  }
}

TEST_F(PrivacyCleanupTests, ScenesAfterAnUnlock) {
  // Kept names compare by NFC and lower case.
  const std::string decomposedCapitals = "CAFE\xCC\x81.png";
  const std::string composedLower = "caf\xC3\xA9.png";
  Note note = make("Unlocked\n");
  mark(note.id, false, {composedLower});
  putFile(note.id, decomposedCapitals, "plain");
  putFile(note.id, "0190b7a2-4c1e-7d3a-9f00-123456789abc.qch", "sealed");
  putJournal(note.id + ".jsonl", "QJE1:sealed edits");
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { privacy_.finishPendingCleanup(note.id); })),
            NotePrivacyError::Kind::pendingEdits);
  EXPECT_EQ(folderNames(note.id), std::vector<std::string>{decomposedCapitals}) << "the sealed file went first";

  putJournal(note.id + ".jsonl", "");
  putJournal(note.id + ".base", "QJB1:sealed base");
  privacy_.finishPendingCleanup();
  EXPECT_FALSE(hasMarker(note.id));
  EXPECT_FALSE(journalHas(note.id + ".jsonl"));
  EXPECT_FALSE(journalHas(note.id + ".base"));
  EXPECT_EQ(folderNames(note.id), std::vector<std::string>{decomposedCapitals});
}

TEST_F(PrivacyCleanupTests, BackupsArePurgedOfTheLockedText) {
  struct Backups : BackupPlaintextPurge {
    void purgePlaintext(std::string_view noteId) override {
      purged.emplace_back(noteId);
      if (failing) throw std::runtime_error("backup folder unwritable");
    }
    std::vector<std::string> purged;
    bool failing = true;
  };
  auto backups = std::make_shared<Backups>();
  NotePrivacy privacy(store_, PrivacyEnvironment{&realFileSystem(), backups});
  Note note = make("Backed up\n");
  mark(note.id, true, {});
  EXPECT_THROW(privacy.finishPendingCleanup(note.id), std::runtime_error);
  EXPECT_TRUE(hasMarker(note.id));
  backups->failing = false;
  privacy.finishPendingCleanup(note.id);
  EXPECT_FALSE(hasMarker(note.id));
  EXPECT_EQ(backups->purged, (std::vector<std::string>{note.id, note.id}));

  mark(note.id, false, {});
  privacy.finishPendingCleanup(note.id);
  EXPECT_EQ(backups->purged.size(), 2u) << "an unlock leaves backups alone";
}

TEST_F(PrivacyCleanupTests, ALockFileHeldElsewhereKeepsTheCleanupPending) {
  Note note = make("Held\n");
  mark(note.id, true, {});
  auto held = BatchLock::acquire(paths_.root() / std::string(NotePrivacy::cleanupLockName), 1);
  ASSERT_TRUE(held);
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { privacy_.finishPendingCleanup(note.id); })),
            NotePrivacyError::Kind::cleanupPending);
  held->release();
  privacy_.finishPendingCleanup(note.id);
  EXPECT_FALSE(hasMarker(note.id));
}

// A reader that holds a snapshot of the database keeps old pages in the
// write-ahead log: the checkpoint reports busy until it ends.
class HeldReader {
 public:
  explicit HeldReader(const AppDatabase& database) {
    thread_ = std::thread([this, database] {
      database.pool()->read([&](Database& db) {
        (void)db.fetchValue<std::int64_t>("SELECT count(*) FROM note");
        started_.count_down();
        release_.wait();
      });
    });
    started_.wait();
  }
  ~HeldReader() {
    release_.count_down();
    thread_.join();
  }

 private:
  std::latch started_{1};
  std::latch release_{1};
  std::thread thread_;
};

TEST_F(PrivacyCleanupTests, ABusyCheckpointIsRetriedThenReported) {
  Note note = make("Busy\n");
  mark(note.id, true, {});
  {
    HeldReader reader(database_);
    EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { privacy_.finishPendingCleanupWithRetry(); })),
              NotePrivacyError::Kind::cleanupPending);
    EXPECT_TRUE(hasMarker(note.id));

    std::stop_source stop;
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      stop.request_stop();
    });
    EXPECT_THROW(privacy_.finishPendingCleanupWithRetry(stop.get_token()), CancellationError);
    canceller.join();
    EXPECT_THROW(privacy_.finishPendingCleanupWithRetry(stop.get_token()), CancellationError)
        << "a task cancelled before it starts does nothing";
  }
  privacy_.finishPendingCleanupWithRetry();
  EXPECT_FALSE(hasMarker(note.id));
}

TEST_F(PrivacyCleanupTests, PendingEditsAreNotRetried) {
  Note note = make("Edits\n");
  mark(note.id, true, {});
  putJournal(note.id + ".jsonl", "{}\n");
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { privacy_.finishPendingCleanupWithRetry(); })),
            NotePrivacyError::Kind::pendingEdits);
  EXPECT_TRUE(hasMarker(note.id));
}

}  // namespace
}  // namespace ravo
