#include <gtest/gtest.h>

#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/TagRewrites.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "StoreFixture.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::dateAt;
using testing::StoreTest;

constexpr std::int64_t kCreated = 1'700'000'000'000;
constexpr std::int64_t kLater = 1'700'000'100'000;

TEST(TagPathRenameTest, RenamedTagPathComparesWholeComponentsByKey) {
  struct Case {
    const char* path;
    const char* from;
    const char* to;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"Projects/Alpha/x", "projects/alpha", "Archive", "Archive/x"},
      {"projects", "projects/alpha", "Archive", std::nullopt},
      {"projectsX/a", "projects", "Archive", std::nullopt},
      {" PROJECTS / b ", "projects", "work/now", "work/now/b"},
      {"projects", "projects", "work", "work"},
      {"a", "", "b", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " from " + c.from);
    EXPECT_EQ(NoteTextEdits::renamedTagPath(c.path, c.from, c.to), c.expected);
  }
}

TEST(TagPathRenameTest, RenameIntoOwnSubtreeOnlyStrictlyBelow) {
  struct Case {
    const char* from;
    const char* to;
    bool expected;
  };
  const Case cases[] = {
      {"a", "A", false}, {"a", "ab", false}, {"a", "A/b", true}, {"a/b", "a", false}, {" / ", "x/y", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(NoteTextEdits::isRenameIntoOwnSubtree(c.from, c.to), c.expected);
  }
}

TEST(TagOccurrenceRewriteTest, RewritesOccurrencesInPlace) {
  const NoteTextEdits::TagRename projectToWork = [](std::string_view name) {
    return NoteTextEdits::renamedPath(name, "project", 1, "work");
  };
  const NoteTextEdits::TagRename projectToSpaced = [](std::string_view name) {
    return NoteTextEdits::renamedPath(name, "project", 1, "new name");
  };
  const NoteTextEdits::TagRename aToLong = [](std::string_view name) -> std::optional<std::string> {
    if (auto renamed = NoteTextEdits::renamedPath(name, "a", 1, "a-much-longer-name")) return renamed;
    return NoteTextEdits::renamedPath(name, "bb", 1, "c");
  };
  struct Case {
    const char* text;
    NoteTextEdits::TagRename rename;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"T\n#project/alpha and #Project", projectToWork, "T\n#work/alpha and #work"},
      {"T\n#project here", projectToSpaced, "T\n#new name# here"},
      {"T\n#a #bb and #a/x", aToLong, "T\n#a-much-longer-name #c and #a-much-longer-name/x"},
      {"\xEF\xBB\xBF#project title\nbody", projectToWork, "\xEF\xBB\xBF#work title\nbody"},
      {"T\r\nx #project\r\nend\r", projectToWork, "T\nx #work\nend\n"},
      {"T\n`#project` and #project\n```\n#project\n```", projectToWork, "T\n`#project` and #work\n```\n#project\n```"},
      {"T\n#other and `#project`", projectToWork, std::nullopt},
      {"T\n#projector", projectToWork, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NoteTextEdits::rewriteTagOccurrences(c.text, c.rename), c.expected);
  }
}

TEST(TagOccurrenceRewriteTest, FallsBackToTheClosedFormWhereThePlainTokenJoinsItsNeighbour) {
  // "#a#b" would read back as the closed tag ‘a’ followed by text; the
  // closed form keeps the renamed tag whole.
  const NoteTextEdits::TagRename rename = [](std::string_view name) -> std::optional<std::string> {
    if (name == "x") return std::string("a");
    return std::nullopt;
  };
  auto text = NoteTextEdits::rewriteTagOccurrences("T\n#x#b", rename);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(NoteParser::metadata(*text).tags, NoteParser::metadata("T\n#a#b").tags);
}

class TagRewriteTest : public StoreTest {
 protected:
  void exec(const std::string& sql, const StatementArguments& arguments = {}) {
    database_.pool()->write([&](Database& db) { db.execute(sql, arguments); });
  }
  std::string text(const std::string& id) { return store_.note(id)->text; }
  std::optional<std::string> icon(const std::string& key) {
    return database_.pool()->read(
        [&](Database& db) { return db.fetchValue<std::string>("SELECT iconName FROM tag WHERE pathKey = ?", {key}); });
  }
  bool tagExists(const std::string& key) {
    return scalar<bool>("SELECT EXISTS (SELECT 1 FROM tag WHERE pathKey = ?)", {key});
  }
  bool tagPinned(const std::string& key) {
    return scalar<bool>("SELECT EXISTS (SELECT 1 FROM tag WHERE pathKey = ? AND isPinned)", {key});
  }
  std::string displayPath(const std::string& key) {
    return scalar<std::string>("SELECT displayPath FROM tag WHERE pathKey = ?", {key});
  }
  std::vector<std::string> notePins(const std::string& id) {
    return database_.pool()->read([&](Database& db) {
      return db.fetchValues<std::string>(
          "SELECT t.pathKey FROM note_pin p JOIN tag t ON t.id = p.tagId WHERE p.noteId = ? ORDER BY t.pathKey", {id});
    });
  }
  std::vector<std::string> workspaceKeys() {
    return database_.pool()->read(
        [&](Database& db) { return db.fetchValues<std::string>("SELECT pathKey FROM workspace ORDER BY pathKey"); });
  }
  void useWorkspace(const std::string& path, std::int64_t at) {
    database_.pool()->write([&](Database& db) { Workspace::recordUse(Workspace(path), dateAt(at), db); });
  }

  TagRewrites tags_{store_};
};

TEST_F(TagRewriteTest, RenameRewritesEveryCarrierAndMovesIconsPinsAndWorkspaces) {
  Note first = make("First\n#project/alpha and #Project");
  Note trashed = make("Trashed\n#project");
  Note archived = make("Archived\n#project/beta");
  Note other = make("Other\n#elsewhere");
  store_.trash({trashed.id}, dateAt(kCreated));
  store_.archive({archived.id}, dateAt(kCreated));
  tags_.setTagIcon("project", "folder");
  tags_.setTagIcon("project/alpha", "star");
  tags_.setTagPinned("project", true);
  store_.setPinned({first.id}, true, std::string("project"));
  useWorkspace("project/alpha", kCreated);

  TagRewriteResult result = tags_.renameTag("project", "work", dateAt(kLater), false);

  EXPECT_EQ(text(first.id), "First\n#work/alpha and #work");
  EXPECT_EQ(text(trashed.id), "Trashed\n#work");
  EXPECT_EQ(text(archived.id), "Archived\n#work/beta");
  EXPECT_EQ(text(other.id), "Other\n#elsewhere");
  std::vector<std::string> expectedIds{first.id, trashed.id, archived.id};
  std::sort(expectedIds.begin(), expectedIds.end());
  EXPECT_EQ(result.changedNoteIds, expectedIds);
  EXPECT_TRUE(result.didChange);
  EXPECT_TRUE(result.skippedLocked.empty());
  EXPECT_EQ(result.previousTexts.at(first.id), "First\n#project/alpha and #Project");

  EXPECT_EQ(icon("work"), "folder");
  EXPECT_EQ(icon("work/alpha"), "star");
  EXPECT_TRUE(tagPinned("work"));
  EXPECT_FALSE(tagExists("project"));
  EXPECT_FALSE(tagExists("project/alpha"));
  EXPECT_EQ(notePins(first.id), std::vector<std::string>{"work"});
  EXPECT_EQ(workspaceKeys(), std::vector<std::string>{"work/alpha"});
  EXPECT_EQ(store_.note(first.id)->modifiedAt, dateAt(kLater));
}

TEST_F(TagRewriteTest, LockedAndReadOnlyCarriersAreSkippedAndTheOldTagKeepsItsState) {
  Note open = make("Open\n#project");
  Note locked = make("Locked\n#project");
  Note readOnly = make("ReadOnly\n#project/x");
  tags_.setTagIcon("project", "folder");
  tags_.setTagPinned("project", true);
  useWorkspace("project", kCreated);
  exec("UPDATE note SET isLocked = 1 WHERE id = ?", {locked.id});
  exec("UPDATE note SET isReadOnly = 1 WHERE id = ?", {readOnly.id});

  TagRewriteResult result = tags_.renameTag("project", "work", dateAt(kLater), false);

  EXPECT_EQ(result.changedNoteIds, std::vector<std::string>{open.id});
  EXPECT_EQ(result.skippedLocked, std::vector<std::string>{locked.id});
  EXPECT_EQ(result.skippedReadOnly, std::vector<std::string>{readOnly.id});
  EXPECT_EQ(text(locked.id), "Locked\n#project");
  EXPECT_EQ(text(readOnly.id), "ReadOnly\n#project/x");
  EXPECT_EQ(icon("project"), "folder");
  EXPECT_TRUE(tagPinned("project"));
  EXPECT_EQ(icon("work"), "folder");
  EXPECT_EQ(workspaceKeys(), (std::vector<std::string>{"project", "work"}));
}

TEST_F(TagRewriteTest, UndoRestoresUntouchedNotesAndLeavesEditedOnesAlone) {
  Note a = make("A\n#project/alpha and #Project");
  Note b = make("B\n#project");
  Note c = make("C\n#project here");
  tags_.setTagIcon("project", "folder");
  tags_.setTagPinned("project", true);
  store_.setPinned({b.id}, true, std::string("project"));
  useWorkspace("project", kCreated);

  TagRewriteResult result = tags_.renameTag("project", "work", dateAt(kLater), true);
  EXPECT_EQ(store_.note(a.id)->modifiedAt, dateAt(kCreated));
  EXPECT_EQ(store_.note(a.id)->revision, a.revision + 1);
  Note edited = *store_.note(c.id);
  store_.updateText(c.id, edited.text + " and more", edited.revision, dateAt(kLater + 1000));

  const std::int64_t undoAt = kLater + 5000;
  auto restored = tags_.undoTagRewrite(result, dateAt(undoAt));

  std::vector<std::string> expected{a.id, b.id};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(restored, expected);
  EXPECT_EQ(text(a.id), "A\n#project/alpha and #Project");
  EXPECT_EQ(text(b.id), "B\n#project");
  EXPECT_EQ(text(c.id), "C\n#work here and more");
  EXPECT_EQ(store_.note(a.id)->modifiedAt, dateAt(undoAt));
  EXPECT_EQ(icon("project"), "folder");
  EXPECT_TRUE(tagPinned("project"));
  EXPECT_EQ(notePins(b.id), std::vector<std::string>{"project"});
  EXPECT_TRUE(tagExists("work"));  // the edited note still carries it
  EXPECT_EQ(workspaceKeys(), std::vector<std::string>{"project"});
}

TEST_F(TagRewriteTest, UndoOfARenameIntoANewTagRemovesIt) {
  Note a = make("A\n#alpha");
  TagRewriteResult result = tags_.renameTag("alpha", "beta", dateAt(kLater), false);
  EXPECT_TRUE(tagExists("beta"));
  EXPECT_EQ(tags_.undoTagRewrite(result, dateAt(kLater)), std::vector<std::string>{a.id});
  EXPECT_FALSE(tagExists("beta"));
  EXPECT_EQ(displayPath("alpha"), "alpha");
  EXPECT_TRUE(tags_.undoTagRewrite(TagRewriteResult{}, dateAt(kLater)).empty());
}

TEST_F(TagRewriteTest, RenameIntoAnExistingTagMerges) {
  Note a = make("A\n#a");
  Note b = make("B\n#B");
  tags_.setTagIcon("a", "old");
  tags_.setTagPinned("a", true);
  tags_.setTagIcon("b", "mine");

  TagRewriteResult result = tags_.renameTag("a", "b", dateAt(kLater), false);
  EXPECT_EQ(result.changedNoteIds, std::vector<std::string>{a.id});
  EXPECT_EQ(text(a.id), "A\n#b");
  EXPECT_EQ(icon("b"), "mine");
  EXPECT_TRUE(tagPinned("b"));
  EXPECT_EQ(displayPath("b"), "b");
  EXPECT_FALSE(tagExists("a"));

  tags_.undoTagRewrite(result, dateAt(kLater));
  EXPECT_EQ(icon("b"), "mine");
  EXPECT_FALSE(tagPinned("b"));
  EXPECT_EQ(displayPath("b"), "B");
  EXPECT_EQ(icon("a"), "old");
  EXPECT_TRUE(tagPinned("a"));
  EXPECT_EQ(text(b.id), "B\n#B");
}

TEST_F(TagRewriteTest, CaseOnlyRenameKeepsTheRowAndChangesItsDisplayPath) {
  Note a = make("A\n#work and #work/x");
  tags_.setTagIcon("work", "case");
  tags_.setTagPinned("work", true);
  TagRewriteResult result = tags_.renameTag("work", "Work", dateAt(kLater), false);
  EXPECT_EQ(text(a.id), "A\n#Work and #Work/x");
  EXPECT_EQ(displayPath("work"), "Work");
  EXPECT_EQ(icon("work"), "case");
  EXPECT_TRUE(tagPinned("work"));
  EXPECT_TRUE(result.didChange);
}

TEST_F(TagRewriteTest, RenameToTheSameNameWritesNothing) {
  Note a = make("A\n#work");
  TagRewriteResult result = tags_.renameTag(" work ", "work", dateAt(kLater), false);
  EXPECT_EQ(result, TagRewriteResult{});
  EXPECT_EQ(store_.note(a.id)->revision, a.revision);
  EXPECT_EQ(testing::expectError<StoreError>([&] { (void)tags_.renameTag("none", "none", dateAt(kLater), false); }),
            StoreError::tagNotFound("none"));
}

TEST_F(TagRewriteTest, RenameRefusals) {
  make("A\n#a");
  struct Case {
    const char* from;
    const char* to;
    StoreError expected;
  };
  const Case cases[] = {
      {"a", " / ", StoreError::invalidTag(" / ")},
      {"a", "Idea", StoreError::reservedTagName("Idea")},
      {"a", "A/b", StoreError::tagIntoOwnSubtree("a", "A/b")},
      {"missing", "b", StoreError::tagNotFound("missing")},
      {"", "b", StoreError::tagNotFound("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(testing::expectError<StoreError>([&] { (void)tags_.renameTag(c.from, c.to, dateAt(kLater), false); }),
              c.expected);
  }
  EXPECT_NO_THROW((void)tags_.renameTag("a", "projects/idea", dateAt(kLater), false));
}

TEST_F(TagRewriteTest, RenamingAPinnedTagWithoutNotesMovesItsRow) {
  make("A\n#solo");
  exec("UPDATE tag SET isPinned = 1 WHERE pathKey = 'solo'");
  exec("DELETE FROM note");
  ASSERT_TRUE(tagExists("solo"));
  TagRewriteResult result = tags_.renameTag("solo", "duo", dateAt(kLater), false);
  EXPECT_TRUE(result.changedNoteIds.empty());
  EXPECT_TRUE(result.didChange);
  EXPECT_TRUE(tagPinned("duo"));
  EXPECT_FALSE(tagExists("solo"));
}

TEST_F(TagRewriteTest, RenamingAPinnedTopLevelTagToANestedPathMovesTheIconNotThePin) {
  Note a = make("A\n#top");
  tags_.setTagIcon("top", "sun");
  tags_.setTagPinned("top", true);
  TagRewriteResult result = tags_.renameTag("top", "group/top", dateAt(kLater), false);
  EXPECT_EQ(icon("group/top"), "sun");
  EXPECT_FALSE(tagPinned("group/top"));
  EXPECT_FALSE(tagExists("top"));
  tags_.undoTagRewrite(result, dateAt(kLater));
  EXPECT_TRUE(tagPinned("top"));
  EXPECT_EQ(text(a.id), "A\n#top");
}

TEST_F(TagRewriteTest, AFailingNoteRollsTheWholeRenameBack) {
  Note a = make("A\n#project");
  Note b = make("B\n#project");
  exec("INSERT INTO privacy_transition (noteId, targetLocked, filenames) VALUES (?, 1, '[]')", {std::max(a.id, b.id)});
  EXPECT_THROW((void)tags_.renameTag("project", "work", dateAt(kLater), false), NotePrivacyError);
  EXPECT_EQ(text(a.id), "A\n#project");
  EXPECT_EQ(text(b.id), "B\n#project");
  EXPECT_FALSE(tagExists("work"));
}

TEST_F(TagRewriteTest, DeleteRemovesTheSubtreeEverywhereItMayEdit) {
  Note a = make("A\n#a and #a/b\ntext");
  Note trashed = make("T\n#a/b");
  Note keep = make("K\n#ab");
  store_.trash({trashed.id}, dateAt(kCreated));
  tags_.setTagIcon("a", "x");
  tags_.setTagPinned("a", true);

  TagRewriteResult result = tags_.deleteTag("A", dateAt(kLater), false);
  EXPECT_EQ(text(a.id), "A\nand\ntext");
  EXPECT_EQ(text(trashed.id), "T");
  EXPECT_EQ(text(keep.id), "K\n#ab");
  EXPECT_TRUE(result.didChange);
  EXPECT_FALSE(tagExists("a"));
  EXPECT_FALSE(tagExists("a/b"));

  tags_.undoTagRewrite(result, dateAt(kLater));
  EXPECT_EQ(text(a.id), "A\n#a and #a/b\ntext");
  EXPECT_EQ(icon("a"), "x");
  EXPECT_TRUE(tagPinned("a"));
}

TEST_F(TagRewriteTest, DeleteKeepsIconsAndPinsWhileALockedNoteCarriesTheTag) {
  Note a = make("A\n#a");
  Note locked = make("L\n#a");
  tags_.setTagIcon("a", "x");
  tags_.setTagPinned("a", true);
  exec("UPDATE note SET isLocked = 1 WHERE id = ?", {locked.id});
  TagRewriteResult result = tags_.deleteTag("a", dateAt(kLater), false);
  EXPECT_EQ(text(a.id), "A");
  EXPECT_EQ(result.skippedLocked, std::vector<std::string>{locked.id});
  EXPECT_EQ(icon("a"), "x");
  EXPECT_TRUE(tagPinned("a"));
  EXPECT_EQ(testing::expectError<StoreError>([&] { (void)tags_.deleteTag("zzz", dateAt(kLater), false); }),
            StoreError::tagNotFound("zzz"));
}

TEST_F(TagRewriteTest, TagIconsAndPins) {
  make("A\n#work and #work/sub");
  tags_.setTagIcon("Work", "briefcase");
  EXPECT_EQ(icon("work"), "briefcase");
  tags_.setTagIcon("work", "");
  EXPECT_EQ(icon("work"), std::nullopt);
  tags_.setTagIcon("work", "b");
  tags_.setTagIcon("work", std::nullopt);
  EXPECT_EQ(icon("work"), std::nullopt);
  EXPECT_EQ(testing::expectError<StoreError>([&] { tags_.setTagIcon("nothing", "x"); }),
            StoreError::tagNotFound("nothing"));
  EXPECT_EQ(testing::expectError<StoreError>([&] { tags_.setTagPinned("a/b", false); }), StoreError::tagNotRoot("a/b"));
  EXPECT_EQ(testing::expectError<StoreError>([&] { tags_.setTagPinned("", true); }), StoreError::tagNotFound(""));

  exec("INSERT INTO tag (id, pathKey, displayPath, isPinned) VALUES ('t1', 'lonely', 'lonely', 1)");
  tags_.setTagPinned("lonely", false);
  EXPECT_FALSE(tagExists("lonely"));
}

TEST_F(TagRewriteTest, SetTypeRewritesOnceAndReportsWhatItLeft) {
  Note plain = make("Plain\nbody");
  Note idea = make("Idea\n#idea");
  Note locked = make("Locked");
  exec("UPDATE note SET isLocked = 1 WHERE id = ?", {locked.id});

  TagRewriteResult result =
      tags_.setType(NoteType::idea, {plain.id, idea.id, plain.id, locked.id}, dateAt(kLater), false);
  EXPECT_EQ(result.changedNoteIds, std::vector<std::string>{plain.id});
  EXPECT_EQ(result.skippedLocked, std::vector<std::string>{locked.id});
  EXPECT_TRUE(result.didChange);
  EXPECT_EQ(scalar<std::string>("SELECT noteType FROM note WHERE id = ?", {plain.id}), "idea");

  EXPECT_FALSE(tags_.setType(NoteType::idea, {idea.id}, dateAt(kLater), false).didChange);
  EXPECT_EQ(testing::expectError<StoreError>([&] {
              (void)tags_.setType(std::nullopt, {idea.id, "missing"}, dateAt(kLater), false);
            }),
            StoreError::noteNotFound("missing"));
  EXPECT_EQ(text(idea.id), "Idea\n#idea");

  EXPECT_EQ(tags_.undoTagRewrite(result, dateAt(kLater)), std::vector<std::string>{plain.id});
  EXPECT_EQ(text(plain.id), "Plain\nbody");
}

TEST_F(TagRewriteTest, NoteCountCountsEditableNotesOutsideTheTrashOnce) {
  make("A\n#t #t/x #t/y");
  Note archived = make("B\n#t/x");
  Note trashed = make("C\n#t");
  Note locked = make("D\n#t");
  Note readOnly = make("E\n#t");
  store_.archive({archived.id}, dateAt(kCreated));
  store_.trash({trashed.id}, dateAt(kCreated));
  exec("UPDATE note SET isLocked = 1 WHERE id = ?", {locked.id});
  exec("UPDATE note SET isReadOnly = 1 WHERE id = ?", {readOnly.id});
  EXPECT_EQ(tags_.noteCount("T"), 2);
  EXPECT_EQ(tags_.noteCount("none"), 0);
}

}  // namespace
}  // namespace ravo
