#include <gtest/gtest.h>

#include "StoreFixture.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::dateAt;
using testing::StoreTest;

TEST(NoteStoreTagTextTest, TagTokenNormalizesAndPicksTheClosedFormForSpaces) {
  struct Case {
    const char* path;
    const char* name;
    const char* token;
  };
  const Case cases[] = {
      {"  project / alpha  ", "project/alpha", "#project/alpha"},
      {"reading list", "reading list", "#reading list#"},
      {"a//b/", "a/b", "#a/b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto token = NoteTextEdits::tagToken(c.path);
    EXPECT_EQ(token.name, c.name);
    EXPECT_EQ(token.token, c.token);
    EXPECT_EQ(NoteTextEdits::validTagToken(c.path)->token, c.token);
  }
  EXPECT_EQ(testing::expectError<StoreError>([] { (void)NoteTextEdits::tagToken("///"); }),
            StoreError::invalidTag("///"));
  EXPECT_FALSE(NoteTextEdits::validTagToken("///"));
}

TEST(NoteStoreTagTextTest, NewNoteTokensAddTheWorkspaceOnlyWhenNotCovered) {
  NoteTextEdits::WorkspaceRef work{"work", "work"};
  EXPECT_TRUE(NoteTextEdits::newNoteTagTokens({"Work/Projects"}, {}, work).empty());
  EXPECT_EQ(NoteTextEdits::newNoteTagTokens({"workshop"}, {}, work), std::vector<std::string>{"#work"});
  EXPECT_EQ(NoteTextEdits::newNoteTagTokens({"a"}, {"A", "b c"}, std::nullopt), std::vector<std::string>{"#b c#"});
}

TEST(NoteStoreTagTextTest, AddingTagLinePlacesTheLine) {
  struct Case {
    const char* text;
    TagPosition position;
    const char* expected;
  };
  const Case cases[] = {
      {"Title\nbody\n", TagPosition::bottom, "Title\nbody\n\n#t"},
      {"Title\nbody", TagPosition::top, "Title\n#t\nbody"},
      {"Title", TagPosition::top, "Title\n#t"},
      {"", TagPosition::top, "\n#t"},
      {"---\nkey: v\n---\nTitle\nbody", TagPosition::top, "---\nkey: v\n---\nTitle\n#t\nbody"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NoteTextEdits::addingTagLine("#t", c.text, c.position), c.expected);
  }
  EXPECT_EQ(NoteTextEdits::titleLineEndOffset("Tïtle\nbody"), 5);
  EXPECT_EQ(NoteTextEdits::titleLineEndOffset(""), 0);
}

TEST(NoteStoreTagTextTest, RemovingTagOccurrencesTakesOneSpaceAndDropsBareListLines) {
  auto isA = [](std::string_view name) { return NoteTextEdits::tagKey(name) == NoteTextEdits::tagKey("a"); };
  struct Case {
    const char* text;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Title\n#a #b\n- #a\n", std::string("Title\n#b\n")},
      {"Title\nsee #a here", std::string("Title\nsee here")},
      {"Title\n#a first", std::string("Title\nfirst")},
      {"Title\n#a/b stays", std::nullopt},
      {"Title\n- [ ] #A", std::string("Title")},
      {"Title\n`#a` in code", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NoteTextEdits::removingTagOccurrences(c.text, isA), c.expected);
  }
}

TEST_F(StoreTest, AddTagSkipsANoteThatAlreadyHasItInAnotherCase) {
  Note note = make("Title\n#Project");
  store_.addTag("project", {note.id}, TagPosition::bottom, dateAt(2), false);
  EXPECT_EQ(store_.note(note.id)->revision, 1);
  store_.addTag("work", {note.id, note.id}, TagPosition::top, dateAt(2), false);
  Note updated = *store_.note(note.id);
  EXPECT_EQ(updated.text, "Title\n#work\n#Project");
  EXPECT_EQ(updated.revision, 2);
}

TEST_F(StoreTest, AddTagsIsAllOrNothing) {
  Note a = make("A");
  EXPECT_THROW(store_.addTags({"x"}, {a.id, "missing"}, TagPosition::bottom, dateAt(2), false), StoreError);
  EXPECT_EQ(store_.note(a.id)->text, "A");
  Note locked = make("L");
  database_.pool()->write([&](Database& db) { db.execute("UPDATE note SET isLocked = 1 WHERE id = ?", {locked.id}); });
  EXPECT_EQ(
      testing::expectError<StoreError>([&] { store_.addTag("x", {locked.id}, TagPosition::bottom, dateAt(2), false); }),
      StoreError::noteLocked(locked.id));
}

TEST_F(StoreTest, RemoveTagRewritesTextAndTagRows) {
  Note note = make("Title\n#a #b\n- #a\n");
  store_.removeTag("A", {note.id}, dateAt(2), true);
  Note updated = *store_.note(note.id);
  EXPECT_EQ(updated.text, "Title\n#b\n");
  EXPECT_EQ(updated.revision, 2);
  EXPECT_EQ(scalar<std::int64_t>("SELECT COUNT(*) FROM note_tag WHERE noteId = ?", {note.id}), 1);
}

}  // namespace
}  // namespace ravo
