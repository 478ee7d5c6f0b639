#include <gtest/gtest.h>

#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "StoreFixture.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::dateAt;
using testing::StoreTest;

TEST_F(StoreTest, TrashWithAMissingIdMovesNothing) {
  Note a = make("A");
  EXPECT_THROW(store_.trash({a.id, "missing"}, dateAt(9)), StoreError);
  EXPECT_EQ(store_.note(a.id)->location, NoteLocation::notes);
}

TEST_F(StoreTest, LocationChangesKeepModifiedAtAndBumpRevisions) {
  Note a = make("A", 1000);
  store_.trash({a.id}, dateAt(2000));
  store_.archive({a.id}, dateAt(3000));
  Note archived = *store_.note(a.id);
  EXPECT_EQ(archived.location, NoteLocation::archive);
  EXPECT_EQ(archived.archivedAt, dateAt(3000));
  EXPECT_FALSE(archived.trashedAt);
  store_.restore({a.id});
  Note restored = *store_.note(a.id);
  EXPECT_EQ(restored.location, NoteLocation::notes);
  EXPECT_FALSE(restored.archivedAt);
  EXPECT_EQ(restored.modifiedAt, dateAt(1000));
  EXPECT_EQ(restored.revision, 4);
}

TEST_F(StoreTest, PinsUnderTagsNeedTheTag) {
  Note tagged = make("T\n#work");
  Note plain = make("P");
  store_.setPinned({tagged.id}, true, std::string("WORK "));
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note_pin"), 1);
  EXPECT_EQ(testing::expectError<StoreError>([&] { store_.setPinned({plain.id}, true, std::string("work")); }),
            StoreError::noteNotTagged(plain.id, "work"));
  store_.setPinned({plain.id}, false, std::string("work"));
  EXPECT_EQ(store_.note(plain.id)->revision, 2);
  EXPECT_EQ(testing::expectError<StoreError>([&] { store_.setPinned({tagged.id}, true, std::string("nothing")); }),
            StoreError::tagNotFound("nothing"));
  store_.setPinned({tagged.id}, true, std::nullopt);
  EXPECT_TRUE(store_.note(tagged.id)->isPinnedGlobal);
}

TEST_F(StoreTest, RemovingAPinnedTagFromTheTextDropsThePinAndTheTag) {
  Note note = make("T\n#gone");
  store_.setPinned({note.id}, true, std::string("gone"));
  store_.removeTag("gone", {note.id}, dateAt(2), false);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note_pin"), 0);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM tag WHERE pathKey = 'gone'"), 0);
  EXPECT_EQ(testing::expectError<StoreError>([&] { store_.setPinned({note.id}, false, std::string("gone")); }),
            StoreError::tagNotFound("gone"));
}

TEST_F(StoreTest, EmptyTrashOfIdsDeletesOnlyTrashedOnesInOrder) {
  Note a = make("A");
  Note b = make("B");
  Note c = make("C");
  store_.trash({a.id, c.id}, dateAt(2));
  store_.archive({b.id}, dateAt(2));
  std::filesystem::create_directories(paths_.attachments() / c.id);
  testing::writeText(paths_.journal() / (c.id + ".jsonl"), "{}");
  auto deleted = store_.emptyTrash({c.id, b.id, "missing", a.id, c.id});
  EXPECT_EQ(deleted, (std::vector<std::string>{c.id, a.id}));
  EXPECT_TRUE(store_.note(b.id));
  EXPECT_FALSE(std::filesystem::exists(paths_.attachments() / c.id));
  EXPECT_FALSE(std::filesystem::exists(paths_.journal() / (c.id + ".jsonl")));
  EXPECT_EQ(store_.emptyTrash(), 0);
}

TEST_F(StoreTest, DeletingANoteWithAPendingLockTransitionIsRefused) {
  Note a = make("A");
  Note b = make("B");
  database_.pool()->write([&](Database& db) {
    db.execute("INSERT INTO privacy_transition (noteId, targetLocked, filenames) VALUES (?, 1, '[]')", {b.id});
  });
  EXPECT_THROW(store_.deletePermanently({a.id, b.id}), NotePrivacyError);
  EXPECT_TRUE(store_.note(a.id));
}

}  // namespace
}  // namespace ravo
