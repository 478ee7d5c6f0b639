#include "LibraryDatabaseFixture.h"
#include "RavoNotesCore/Library/WikiLinkResolver.h"

namespace ravo {
namespace {

using Target = WikiLinkResolver::Target;
using testing::LibraryDatabaseFixture;

class WikiLinkResolverTest : public LibraryDatabaseFixture {
 protected:
  std::optional<Target> resolve(const WikiLinkRef& ref, const std::string& from = "holder") {
    return read([&](Database& db) { return WikiLinkResolver::resolve(ref, from, db); });
  }
  bool isTarget(const std::string& key, const Note& note, Date modifiedAt) {
    return read([&](Database& db) { return WikiLinkResolver::isTarget(key, note, modifiedAt, db); });
  }
};

TEST_F(WikiLinkResolverTest, KeyRule) {
  EXPECT_EQ(WikiLinkResolver::headingKey("  Project   PLAN "), "project plan");
  EXPECT_EQ(WikiLinkResolver::headingKey("Stra\u00dfe"), "strasse");
  EXPECT_EQ(WikiLinkResolver::headingKey("Cafe\u0301"), WikiLinkResolver::headingKey("CAF\u00c9"));
  EXPECT_EQ(WikiLinkResolver::headingKey(" \t\u00a0\u2003"), "");
}

TEST_F(WikiLinkResolverTest, ResolvesTitles) {
  addNote("a", "Plan", at(10));
  addNote("b", "plan ", at(10));
  addNote("c", "Ideas", at(5), NoteLocation::archive);
  addNote("d", "Trash talk", at(50), NoteLocation::trash);
  addNote("e", "Gone", at(50), NoteLocation::notes, at(60));
  addNote("f", "Older", at(1));
  addNote("g", "older", at(2));
  addNote("untitled", "", at(70));
  struct Row {
    const char* name;
    WikiLinkRef ref;
    std::optional<Target> expected;
  };
  const Row rows[] = {
      {"equal times: greater id", {"PLAN", {}, {}}, Target("b", std::nullopt)},
      {"later modification wins", {"OLDER", {}, {}}, Target("g", std::nullopt)},
      {"archived notes are targets", {"Ideas", {}, {}}, Target("c", std::nullopt)},
      {"trashed notes are not", {"Trash talk", {}, {}}, std::nullopt},
      {"deleted notes are not", {"Gone", {}, {}}, std::nullopt},
      {"whitespace only", {"   ", {}, {}}, std::nullopt},
      {"alias plays no part", {"plan", {}, std::string("the plan")}, Target("b", std::nullopt)},
      {"unknown", {"Nothing", {}, {}}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(resolve(row.ref), row.expected);
  }
}

TEST_F(WikiLinkResolverTest, ResolvesHeadings) {
  addNote("plan", "Plan", at(1));
  addHeadings("plan", {"Intro", "Budget", "budget"});
  addNote("n", "", at(2));
  addHeadings("n", {"Overview", "  BUDGET  "});
  EXPECT_EQ(resolve({"Plan", std::string("BUDGET"), {}}), Target("plan", 1));
  EXPECT_EQ(resolve({"Plan", std::string("Missing"), {}}), Target("plan", std::nullopt));
  EXPECT_EQ(resolve({"", std::string("Budget"), {}}, "n"), Target("n", 1));
  // A link into its own note is not checked against the database.
  EXPECT_EQ(resolve({"", {}, {}}, "no-such-note"), Target("no-such-note", std::nullopt));
  EXPECT_EQ(resolve({"Nothing", std::string("Budget"), {}}), std::nullopt);
  EXPECT_EQ(read([](Database& db) { return WikiLinkResolver::headingOrdinal("x", "plan", db); }), std::nullopt);
  EXPECT_EQ(WikiLinkResolver::resolve(WikiLinkRef{"plan", std::string("intro"), {}}, "holder", database_),
            Target("plan", 0));
}

TEST_F(WikiLinkResolverTest, IsTargetTakesTheGivenTime) {
  Note first = addNote("a", "Plan", at(10));
  Note second = addNote("b", "Plan", at(20));
  const std::string key = TitleKey::make("Plan");
  EXPECT_FALSE(isTarget(key, first, first.modifiedAt));
  EXPECT_TRUE(isTarget(key, second, second.modifiedAt));
  EXPECT_TRUE(isTarget(key, first, at(30)));   // once it carries a later time
  EXPECT_FALSE(isTarget(key, first, at(20)));  // equal time: the greater id wins
  EXPECT_TRUE(isTarget(key, second, at(10)));  // equal time with "a": the greater id, b, still wins
  EXPECT_FALSE(isTarget("", second, second.modifiedAt));

  // Trashed or deleted notes are answered from the value alone.
  write([](Database& db) { db.execute("ALTER TABLE note RENAME TO note_gone"); });
  Note trashed = second;
  trashed.location = NoteLocation::trash;
  EXPECT_FALSE(isTarget(key, trashed, at(99)));
  Note deleted = second;
  deleted.deletedAt = at(1);
  EXPECT_FALSE(isTarget(key, deleted, at(99)));
  EXPECT_FALSE(isTarget("", second, at(99)));
  EXPECT_THROW((void)isTarget(key, second, at(99)), DatabaseError);
}

}  // namespace
}  // namespace ravo
