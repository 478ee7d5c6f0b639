#include <gtest/gtest.h>

#include "LibraryFixture.h"
#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/NoteResolution.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::expectError;

using testing::LibraryFixture;

class NoteResolutionTest : public ::testing::Test {
 protected:
  std::string resolve(const NoteSelector& selector, const NoteScope& scope = NoteScope::unrestricted()) {
    return library.read([&](Database& db) { return resolveNote(selector, scope, db).id; });
  }
  LibraryFixture library;
};

TEST_F(NoteResolutionTest, ById) {
  library.addNote("AbC", "One");
  library.addNote("bear-target", "Two");
  library.execute("INSERT INTO external_ref (noteId, source, externalId) VALUES ('bear-target', 'bear', 'abc')");
  EXPECT_EQ(resolve(NoteSelector::byId("AbC")), "AbC");
  EXPECT_EQ(resolve(NoteSelector::byId("abc")), "bear-target");  // an exact Bear id before case folding
  EXPECT_EQ(resolve(NoteSelector::byId("ABC")), "AbC");
  library.execute("UPDATE note SET location = 'trash' WHERE id = 'AbC'");
  EXPECT_EQ(resolve(NoteSelector::byId("AbC")), "AbC");
  library.execute("UPDATE note SET deletedAt = '2024-01-01 00:00:00.000' WHERE id = 'AbC'");
  EXPECT_EQ(resolve(NoteSelector::byId("AbC")), "bear-target");  // the Bear id without regard to case
  EXPECT_EQ(expectError<AutomationError>([&] { (void)resolve(NoteSelector::byId("nothing")); }),
            AutomationError(ErrorCode::noteNotFound, "Note not found: nothing"));
}

TEST_F(NoteResolutionTest, ByTitle) {
  library.addNote("old", "Meeting  Notes", 100);
  library.addNote("new", "meeting notes", 200);
  library.addNote("same-a", "Twin", 300);
  library.addNote("same-b", "Twin", 300);
  library.addNote("gone", "Trashed");
  library.execute("UPDATE note SET location = 'trash' WHERE id = 'gone'");
  EXPECT_EQ(resolve(NoteSelector::byTitle("MEETING NOTES")), "new");
  EXPECT_EQ(resolve(NoteSelector::byTitle("Twin")), "same-a");
  EXPECT_EQ(
      expectError<AutomationError>([&] { (void)resolve(NoteSelector::byTitle("Trashed")); }),
      AutomationError(ErrorCode::noteNotFound,
                      "No active note has the title Trashed. Trashed and archived notes can only be named by ID."));
  EXPECT_EQ(resolve(NoteSelector::byId("gone")), "gone");
}

TEST_F(NoteResolutionTest, Scope) {
  library.addNote("inside", "Inside\n#work/alpha");
  library.addNote("outside", "Outside\n#workshop");
  const NoteScope work{{"work"}, {"work"}, {}, {}};
  EXPECT_EQ(resolve(NoteSelector::byId("inside"), work), "inside");
  EXPECT_EQ(expectError<AutomationError>([&] { (void)resolve(NoteSelector::byId("outside"), work); }),
            AutomationError(ErrorCode::outOfScope, "Note is outside this server's scope: outside"));
  EXPECT_EQ(expectError<AutomationError>([&] { (void)resolve(NoteSelector::byTitle("Outside"), work); }).code,
            ErrorCode::noteNotFound);
  library.read([&](Database& db) {
    EXPECT_EQ(unknownTagNames({"Work", "nope"}, {"work", "nope"}, db), std::vector<std::string>{"nope"});
    EXPECT_NO_THROW(checkTagUsedOnlyInScope(work, "work", "work", db));
    const NoteScope notAlpha{{}, {}, {"work/alpha"}, {"work/alpha"}};
    EXPECT_EQ(expectError<AutomationError>([&] { checkTagUsedOnlyInScope(notAlpha, "work", "work", db); }),
              AutomationError(ErrorCode::outOfScope, "The tag #work is used by notes outside this server's scope"));
  });
}

TEST_F(NoteResolutionTest, WriteGuard) {
  Note note;
  note.id = "x";
  note.isLocked = true;
  note.isReadOnly = true;
  EXPECT_EQ(expectError<AutomationError>([&] { ensureWritable(note); }),
            AutomationError(ErrorCode::noteLocked, "Note is locked: x"));
  note.isLocked = false;
  EXPECT_EQ(expectError<AutomationError>([&] { ensureWritable(note); }),
            AutomationError(ErrorCode::readOnly, "Note is read-only: x"));
}

}  // namespace
}  // namespace ravo
