#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "RavoNotesCore/Attachments/AttachmentRetention.h"
#include "RavoNotesCore/Store/NoteFileCleanup.h"
#include "StoreFixture.h"
#include "TestSupport/FakeClock.h"

namespace ravo {
namespace {

using testing::dateAt;
using testing::StoreTest;

constexpr std::int64_t kNow = 1'800'000'000'000;

class AttachmentCleanupTest : public StoreTest {
 protected:
  void placeFile(const Note& note, const std::string& name, std::int64_t minutesOld) {
    auto path = paths_.attachments() / note.id / name;
    testing::writeText(path, "data");
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = kNow / 1000 - minutesOld * 60;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
};

TEST_F(AttachmentCleanupTest, RemovesOnlyOldUnreferencedFiles) {
  Note note = make("Files\nsee Photo%20One.PNG and [[x]]\n[a](kept.pdf)");
  placeFile(note, "young.txt", 9);
  placeFile(note, "old.txt", 11);
  placeFile(note, "photo one.png", 60);
  placeFile(note, "kept.pdf", 60);
  placeFile(note, "Given.TXT", 60);
  placeFile(note, ".hidden", 60);
  auto removed = NoteFileCleanup(store_).removeUnreferencedAttachments(note.id, {"given.txt"}, dateAt(kNow));
  EXPECT_EQ(removed, std::vector<std::string>{"old.txt"});
  for (const char* name : {"young.txt", "photo one.png", "kept.pdf", "Given.TXT", ".hidden"}) {
    EXPECT_TRUE(std::filesystem::exists(paths_.attachments() / note.id / name)) << name;
  }
}

TEST_F(AttachmentCleanupTest, KeepsEverythingWhileAJournalIsPending) {
  Note note = make("Files");
  placeFile(note, "old.txt", 60);
  testing::writeText(paths_.journal() / (note.id + ".jsonl"), "{\"edit\":1}\n");
  EXPECT_TRUE(NoteFileCleanup(store_).removeUnreferencedAttachments(note.id, {}, dateAt(kNow)).empty());
  std::filesystem::remove(paths_.journal() / (note.id + ".jsonl"));
  store_.retention().retain(note.id);
  EXPECT_TRUE(NoteFileCleanup(store_).removeUnreferencedAttachments(note.id, {}, dateAt(kNow)).empty());
  store_.retention().release(note.id);
  EXPECT_EQ(NoteFileCleanup(store_).removeUnreferencedAttachments(note.id, {}, dateAt(kNow)).size(), 1u);
}

TEST_F(AttachmentCleanupTest, DropsSoftDeletedRowsWhoseFilesAreGone) {
  Note note = make("Files");
  placeFile(note, "there.txt", 1);
  database_.pool()->write([&](Database& db) {
    for (const char* name : {"there.txt", "gone.txt"}) {
      db.execute(
          "INSERT INTO attachment (id, noteId, filename, filenameKey, createdAt, updatedAt, deletedAt, ocrState) "
          "VALUES (?, ?, ?, ?, ?, ?, ?, 'none')",
          {std::string(name) + "-id", note.id, name, name, dateAt(1), dateAt(1), dateAt(2)});
    }
  });
  (void)NoteFileCleanup(store_).removeUnreferencedAttachments(note.id, {}, dateAt(kNow));
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM attachment WHERE noteId = ?", {note.id}), 1);
  EXPECT_EQ(NoteFileCleanup(store_).removeUnreferencedAttachments(), 0);
}

TEST_F(AttachmentCleanupTest, TheLibraryWideCleanUpAgesFilesByTheLibrarysClock) {
  // Files dated by the fake clock, which runs far from the wall.
  const testing::FakeClock clock(dateAt(kNow));
  const NoteStore store(AppDatabase(paths_.root() / "library.sqlite", clock), std::nullopt, paths_);
  Note note = make("Files");
  placeFile(note, "young.txt", 9);
  placeFile(note, "old.txt", 11);
  EXPECT_EQ(NoteFileCleanup(store).removeUnreferencedAttachments(), 1);
  EXPECT_TRUE(std::filesystem::exists(paths_.attachments() / note.id / "young.txt"));
  EXPECT_FALSE(std::filesystem::exists(paths_.attachments() / note.id / "old.txt"));
}

TEST_F(StoreTest, RemoveFilesIfDeletedSetsTheJournalAsideWithoutReplacing) {
  Note note = make("Here");
  EXPECT_FALSE(NoteFileCleanup(store_).removeFilesIfDeleted(note.id));
  const std::string id = "0190f3c2-1a7b-7c3d-9e4f-5a6b7c8d9e0f";
  testing::writeText(paths_.journal() / (id + ".jsonl.unreplayed"), "earlier");
  testing::writeText(paths_.journal() / (id + ".jsonl"), "later");
  testing::writeText(paths_.journal() / (id + ".base"), "base");
  std::filesystem::create_directories(paths_.attachments() / id);
  EXPECT_TRUE(NoteFileCleanup(store_).removeFilesIfDeleted(id));
  EXPECT_EQ(testing::readText(paths_.journal() / (id + ".jsonl.unreplayed")), "earlier");
  EXPECT_EQ(testing::readText(paths_.journal() / (id + ".jsonl.unreplayed.1")), "later");
  EXPECT_EQ(testing::readText(paths_.journal() / (id + ".base.unreplayed")), "base");
  EXPECT_FALSE(std::filesystem::exists(paths_.attachments() / id));
}

}  // namespace
}  // namespace ravo
