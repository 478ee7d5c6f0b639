#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "RavoNotesAutomation/Service/NoteMetadataWrites.h"
#include "TestNoteWriter.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::expectError;

using testing::LibraryFixture;
using testing::TestNoteWriter;

class NoteMetadataWritesTest : public ::testing::Test {
 protected:
  AutomationService service(NoteScope scope = NoteScope::unrestricted()) {
    return AutomationService(library.database, writer, AutomationContext::isolated(testing::at(5000)), std::move(scope),
                             nullptr);
  }
  std::string textOf(const std::string& id) {
    return library.read(
        [&](Database& db) { return *db.fetchValue<std::string>("SELECT text FROM note WHERE id = ?", {id}); });
  }
  // Stores a new text through the store's write with the guard.
  void writeText(const std::string& id, const std::string& text, const WriteGuard& guard) {
    library.store.guarded(guard).write([&](Database& db) {
      const Note current = *NoteStore::fetchNote(db, id);
      (void)NoteStore::updateTextInTransaction(db, id, text, current.revision, testing::at(2000), true);
    });
  }
  // Appends a line of tag tokens, as a store would at the bottom position.
  TagOperation appendTagLine() {
    return [this](const std::vector<std::string>& paths, const std::string& id, TagPosition, const WriteGuard& guard) {
      std::string text = textOf(id);
      for (const auto& path : paths) text += "#" + path + "\n";
      writeText(id, text, guard);
    };
  }

  LibraryFixture library;
  std::shared_ptr<TestNoteWriter> writer = std::make_shared<TestNoteWriter>(library.database);
};

TEST_F(NoteMetadataWritesTest, Tags) {
  library.addNote("n1", "Title\n");
  auto svc = service();
  EXPECT_EQ(expectError<AutomationError>([&] { (void)updateTags(svc, NoteSelector::byId("n1"), {}, appendTagLine()); }),
            AutomationError(ErrorCode::usage, "At least one tag is required"));
  const MutationResult result = updateTags(svc, NoteSelector::byId("n1"), {" ##work## "}, appendTagLine());
  EXPECT_EQ(textOf("n1"), "Title\n#work\n");
  EXPECT_EQ(result.after.tags, std::vector<std::string>{"work"});
}

TEST_F(NoteMetadataWritesTest, RemovingTheOnlyScopeTagIsRolledBack) {
  library.addNote("n1", "Title\n#work\n");
  auto svc = service(NoteScope{{"work"}, {"work"}, {}, {}});
  const TagOperation removeAll = [&](const std::vector<std::string>&, const std::string& id, TagPosition,
                                     const WriteGuard& guard) { writeText(id, "Title\n", guard); };
  EXPECT_EQ(expectError<AutomationError>([&] { (void)updateTags(svc, NoteSelector::byId("n1"), {"work"}, removeAll); }),
            AutomationError(ErrorCode::outOfScope, "The change would move the note out of this server's scope"));
  EXPECT_EQ(textOf("n1"), "Title\n#work\n");
}

TEST_F(NoteMetadataWritesTest, Pins) {
  library.addNote("n1", "Title\n#work #home\n");
  library.addNote("other", "Other\n#garden\n");
  library.execute("UPDATE note SET isReadOnly = 1 WHERE id = 'n1'");
  auto svc = service();
  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)updatePins(svc, *writer, NoteSelector::byId("n1"), {"global", "garden"}, true);
            }),
            AutomationError(ErrorCode::tagNotFound, "Note is not tagged #garden"));
  EXPECT_EQ(writer->calls, 0);
  EXPECT_EQ(
      expectError<AutomationError>([&] { (void)updatePins(svc, *writer, NoteSelector::byId("n1"), {"nope"}, true); }),
      AutomationError(ErrorCode::tagNotFound, "Tag not found: #nope"));
  EXPECT_EQ(expectError<AutomationError>([&] { (void)updatePins(svc, *writer, NoteSelector::byId("n1"), {}, true); }),
            AutomationError(ErrorCode::usage, "At least one pin target is required"));
  const MutationResult pinned = updatePins(svc, *writer, NoteSelector::byId("n1"), {" GLOBAL ", "#work"}, true);
  EXPECT_EQ(pinned.after.pins, (std::vector<NoteRecord::Pin>{NoteRecord::Pin::global(), NoteRecord::Pin::tag("work")}));
  EXPECT_NO_THROW((void)updatePins(svc, *writer, NoteSelector::byId("n1"), {"garden"}, false));
}

TEST_F(NoteMetadataWritesTest, Moves) {
  library.addNote("n1", "Title\n");
  auto svc = service();
  int operations = 0;
  const MoveOperation trash = [&](const std::string& id, const WriteGuard&) {
    ++operations;
    library.execute("UPDATE note SET location = 'trash' WHERE id = ?", {id});
  };
  const MutationResult unchanged = moveNote(svc, NoteSelector::byId("n1"), NoteLocation::notes, trash);
  EXPECT_EQ(unchanged.before, unchanged.after);
  EXPECT_EQ(operations, 0);
  const MutationResult moved = moveNote(svc, NoteSelector::byId("n1"), NoteLocation::trash, trash);
  EXPECT_EQ(moved.changedFields().text(false), R"({"location":"trash"})");
  library.execute("UPDATE note SET isLocked = 1");
  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)moveNote(svc, NoteSelector::byId("n1"), NoteLocation::notes, trash);
            }).code,
            ErrorCode::noteLocked);
}

TEST_F(NoteMetadataWritesTest, TagRenames) {
  library.addNote("a", "A\n#work\n");
  library.addNote("b", "B\n#home\n");
  library.addNote("c", "C\n#work/child\n");
  library.execute("UPDATE note SET isLocked = 1 WHERE id = 'c'");
  auto svc = service();
  EXPECT_EQ(renameTag(svc, *writer, "nothing", "else", false), 0);
  EXPECT_EQ(expectError<AutomationError>([&] { (void)renameTag(svc, *writer, "work", "home", false); }),
            AutomationError(ErrorCode::tagExists, "Tag already exists: #home. Use --force to merge."));
  EXPECT_EQ(expectError<AutomationError>([&] { (void)renameTag(svc, *writer, "work", "idea", false); }).message,
            "#idea is a reserved tag name");
  // A locked note tagged below the tag would be rewritten too, so it blocks.
  EXPECT_EQ(expectError<AutomationError>([&] { (void)renameTag(svc, *writer, "work", "Work", false); }),
            AutomationError(ErrorCode::lockedNotes, "A locked note uses this tag. Unlock it in Ravo Notes first."));
  library.execute("UPDATE note SET isLocked = 0 WHERE id = 'c'");
  EXPECT_EQ(renameTag(svc, *writer, "work", "Work", false), 2);  // a change of case needs no force
  EXPECT_EQ(textOf("a"), "A\n#Work\n");
  library.execute("UPDATE note SET isLocked = 1 WHERE id = 'b'");
  EXPECT_EQ(expectError<AutomationError>([&] { (void)deleteTag(svc, *writer, "home"); }),
            AutomationError(ErrorCode::lockedNotes, "A locked note uses this tag. Unlock it in Ravo Notes first."));
}

TEST_F(NoteMetadataWritesTest, ScopedTagChanges) {
  library.addNote("a", "A\n#work/projects\n");
  library.addNote("b", "B\n#home\n");
  auto svc = service(NoteScope{{"work/projects"}, {"work/projects"}, {}, {}});
  EXPECT_EQ(expectError<AutomationError>([&] { (void)renameTag(svc, *writer, "work", "job", false); }),
            AutomationError(ErrorCode::outOfScope,
                            "The tag #work defines or contains this server's scope and cannot be changed"));
  EXPECT_EQ(expectError<AutomationError>([&] { (void)deleteTag(svc, *writer, "home"); }),
            AutomationError(ErrorCode::outOfScope, "The tag #home is used by notes outside this server's scope"));
}

}  // namespace
}  // namespace ravo
