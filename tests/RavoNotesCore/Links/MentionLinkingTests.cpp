#include <gtest/gtest.h>

#include <chrono>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabasePool.h"
#include "RavoNotesCore/Links/MentionLinking.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/LibraryBuilder.h"

namespace ravo {
namespace {

using testing::LibraryBuilder;
using testing::NoteSeed;

const Date start = std::chrono::sys_days{std::chrono::year{2024} / 3 / 1};
const Date later = start + std::chrono::hours(24);

class MentionLinkingTest : public ::testing::Test {
 protected:
  // The first unlinked mention of the target's title in note `noteId`.
  Mention firstMention(const std::string& target, const std::string& noteId) {
    for (const MentioningNote& note : backlinks(library.store(), target).unlinked) {
      if (note.noteId == noteId) return note.mentions.at(0);
    }
    ADD_FAILURE() << "no mention in " << noteId;
    return {};
  }

  LibraryBuilder library{start};
};

TEST_F(MentionLinkingTest, LinksTheMentionAndKeepsBothTextsForUndo) {
  std::string target = library.addNote("# Project/Plan");
  std::string source = library.addNote("\xEF\xBB\xBFproject/plan first\r\nand project/plan again");
  Mention mention = firstMention(target, source);
  ASSERT_EQ(mention.line, 0);

  LinkRewriteResult result = linkMention(library.store(), mention, target, later);
  const std::string rewritten = "\xEF\xBB\xBF[[Project\\/Plan]] first\nand project/plan again";
  EXPECT_EQ(result.changedNoteIds, std::vector<std::string>{source});
  EXPECT_EQ(result.previousTexts.at(source), "\xEF\xBB\xBFproject/plan first\nand project/plan again");
  EXPECT_EQ(result.rewrittenTexts.at(source), rewritten);
  std::optional<Note> stored = library.store().note(source);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->text, rewritten);
  EXPECT_EQ(stored->modifiedAt, later);
  EXPECT_EQ(stored->revision, 2);

  // The new link is recorded: the note is now linked, and the same mention is gone.
  Backlinks after = backlinks(library.store(), target);
  ASSERT_EQ(after.linked.size(), 1u);
  EXPECT_EQ(after.linked[0].noteId, source);
  testing::expectError<MentionLinkError>([&] { (void)linkMention(library.store(), mention, target, later); },
                                         MentionLinkError::Kind::stale);
}

TEST_F(MentionLinkingTest, RefusesWhatCannotBeLinked) {
  std::string plan = library.addNote("# Plan");
  std::string piped = library.addNote("# a|b");
  std::string archived = library.addNote("# Archived\nthe plan", NoteSeed{.location = NoteLocation::archive});
  std::string readOnly = library.addNote("# Fixed\nthe plan");
  library.database().pool()->write(
      [&](Database& db) { db.execute("UPDATE note SET isReadOnly = 1 WHERE id = ?", {readOnly}); });
  std::string writable = library.addNote("# Free\nthe plan and a|b");

  Mention inWritable{writable, 1, {4, 8}, ""};
  Mention inArchived{archived, 1, {4, 8}, ""};
  Mention inReadOnly{readOnly, 1, {4, 8}, ""};
  Mention pipedMention{writable, 1, {13, 16}, ""};
  Mention moved{writable, 1, {5, 9}, ""};
  Mention inTarget{plan, 0, {2, 6}, ""};
  struct Case {
    const char* name;
    Mention mention;
    std::string target;
    MentionLinkError::Kind kind;
  };
  const Case cases[] = {
      {"title with a bar", pipedMention, piped, MentionLinkError::Kind::titleNotLinkable},
      {"archived", inArchived, plan, MentionLinkError::Kind::notEditable},
      {"read-only", inReadOnly, plan, MentionLinkError::Kind::notEditable},
      {"moved", moved, plan, MentionLinkError::Kind::stale},
      {"same note", inTarget, plan, MentionLinkError::Kind::sameNote},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::expectError<MentionLinkError>([&] { (void)linkMention(library.store(), c.mention, c.target, later); },
                                           c.kind);
  }
  testing::expectError<StoreError>([&] { (void)linkMention(library.store(), inWritable, "missing", later); },
                                   StoreError::Kind::noteNotFound);

  // A newer note with the same title takes the link.
  library.addNote("# PLAN");
  testing::expectError<MentionLinkError>([&] { (void)linkMention(library.store(), inWritable, plan, later); },
                                         MentionLinkError::Kind::resolvesElsewhere);
  EXPECT_EQ(library.store().note(writable)->revision, 1);
}

}  // namespace
}  // namespace ravo
