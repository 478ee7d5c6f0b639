#include <gtest/gtest.h>

#include <atomic>
#include <unordered_set>

#include "QueriesTestSupport.h"
#include "RavoNotesCore/Queries/LibraryQueries.h"
#include "RavoNotesCore/Queries/NoteListing.h"
#include "RavoNotesCore/Search/SearchParser.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo {
namespace {

using testing::hoursAgo;
using testing::ids;
using testing::NoteSpec;
using testing::queryNow;
using Strings = std::vector<std::string>;

// One note for every section of the sidebar.
class SidebarLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library.addAll({
        {.id = "a", .text = "Alpha\n#work", .modifiedAt = hoursAgo(1)},
        {.id = "b", .text = "Beta\n#work/plans\n- [ ] task", .modifiedAt = hoursAgo(48)},
        {.id = "c", .text = "Gamma\n#idea", .modifiedAt = hoursAgo(72)},
        {.id = "d", .text = "Delta\n#idea/books", .modifiedAt = hoursAgo(96)},
        {.id = "e", .text = "Template note\n#template\n- [ ] open", .modifiedAt = hoursAgo(0.5)},
        {.id = "f", .text = "Foxtrot", .modifiedAt = hoursAgo(120), .location = "archive"},
        {.id = "g", .text = "Golf", .modifiedAt = hoursAgo(144), .location = "trash"},
        {.id = "h", .text = "Hotel\n#work", .modifiedAt = hoursAgo(168), .locked = true},
        {.id = "i", .text = "India\n- [ ] todo", .modifiedAt = hoursAgo(192), .pinnedGlobal = true},
        {.id = "j", .text = "Juliet\n#work", .modifiedAt = hoursAgo(216), .pinnedInTags = {"work"}},
    });
  }
  std::vector<NoteListItem> list(const SidebarScope& scope, const std::optional<Workspace>& workspace = std::nullopt,
                                 bool subtagNotes = true, NoteSort sort = NoteSort::modifiedDescending) {
    return library.read([&](Database& db) {
      return LibraryQueries::notes(scope, sort, workspace, subtagNotes, queryNow(), Calendar::utc(), db);
    });
  }
  SidebarCounts counts(const std::optional<Workspace>& workspace = std::nullopt) {
    return library.read(
        [&](Database& db) { return LibraryQueries::counts(workspace, queryNow(), Calendar::utc(), db); });
  }

  testing::QueryLibrary library;
};

TEST_F(SidebarLibraryTest, EveryScopeListsItsNotesAndItsCountAgrees) {
  SidebarCounts c = counts();
  struct Row {
    SidebarScope scope;
    Strings expected;
    std::optional<std::int64_t> count;
  };
  const std::vector<Row> rows = {
      {SidebarScope::notes(), {"i", "e", "a", "b", "c", "d", "h", "j"}, c.notes},
      {SidebarScope::inbox(), {"i", "a", "b", "d", "j"}, c.inbox},
      {SidebarScope::pinned(), {"i", "j"}, c.pinned},
      {SidebarScope::untagged(), {"i", "c"}, c.untagged},
      {SidebarScope::todo(), {"i", "b"}, c.todo},
      {SidebarScope::today(), {"a"}, c.today},
      {SidebarScope::locked(), {"h"}, c.locked},
      {SidebarScope::archive(), {"f"}, c.archive},
      {SidebarScope::trash(), {"g"}, c.trash},
      {SidebarScope::type(NoteType::idea), {"c"}, c.ideas},
      {SidebarScope::type(NoteType::log), {}, c.logs},
      {SidebarScope::type(NoteType::reference), {}, c.references},
      // Pinned in the tag first; the global pin does not count in a tag.
      {SidebarScope::tag("work"), {"j", "a", "b", "h"}, std::nullopt},
      {SidebarScope::tag("  WORK "), {"j", "a", "b", "h"}, std::nullopt},
      {SidebarScope::tag("Work / Plans"), {"b"}, std::nullopt},
      {SidebarScope::tag("nothing"), {}, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.scope.kind()));
    SCOPED_TRACE(row.scope.tagPath());
    auto items = list(row.scope);
    EXPECT_EQ(ids(items), row.expected);
    if (row.count) {
      EXPECT_EQ(*row.count, std::int64_t(items.size()));
    }
  }
  EXPECT_EQ(c, (SidebarCounts{.notes = 8,
                              .pinned = 2,
                              .untagged = 2,
                              .todo = 2,
                              .today = 1,
                              .locked = 1,
                              .archive = 1,
                              .trash = 1,
                              .inbox = 5,
                              .ideas = 1}));
}

// The note listing read for a scope gives the same rows, in the same order,
// as the list and search queries, for every scope, sort and a search, except
// that a note marked deleted is never listed.
TEST_F(SidebarLibraryTest, TheScopeListingMatchesTheListAndSearchForEveryScopeAndSort) {
  library.addAll({
      {.id = "k", .text = "Alpha\n#work\n![](k.png)", .modifiedAt = hoursAgo(1), .createdAt = hoursAgo(300)},
      {.id = "l", .text = "alpha\n#idea", .modifiedAt = hoursAgo(1), .createdAt = hoursAgo(2)},
      {.id = "m", .text = "Mike\n#work", .modifiedAt = hoursAgo(3), .deleted = true},
      {.id = "n", .text = "November\n#work/plans", .modifiedAt = hoursAgo(4), .pinnedInTags = {"work/plans"}},
  });
  library.execute("UPDATE note SET isReadOnly = 1, captureSource = 'share' WHERE id = 'a'");
  const std::vector<SidebarScope> scopes = {
      SidebarScope::notes(),     SidebarScope::inbox(),
      SidebarScope::pinned(),    SidebarScope::untagged(),
      SidebarScope::todo(),      SidebarScope::today(),
      SidebarScope::locked(),    SidebarScope::archive(),
      SidebarScope::trash(),     SidebarScope::type(NoteType::idea),
      SidebarScope::tag("work"), SidebarScope::tag("Work/Plans"),
  };
  for (const SidebarScope& scope : scopes) {
    for (NoteSort sort : allNoteSorts) {
      for (const std::string& text : {std::string(), std::string("alpha OR #work")}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(scope.kind())) + " " + scope.tagPath() + " " +
                     std::string(rawValue(sort)) + " " + text);
        library.read([&](Database& db) {
          std::vector<NoteListItem> expected =
              text.empty() ? LibraryQueries::notes(scope, sort, std::nullopt, true, queryNow(), Calendar::utc(), db)
                           : LibraryQueries::search(text, scope, sort, std::nullopt, queryNow(), Calendar::utc(),
                                                    "en_US", std::nullopt, 0, db)
                                 .items;
          std::erase_if(expected, [](const NoteListItem& item) { return item.id == "m"; });
          NoteListingRequest request = scopeListingRequest(scope, sort, queryNow(), Calendar::utc());
          if (!text.empty()) {
            request.search = ListingSearch{SearchParser::parse(text, "en_US"), queryNow(), Calendar::utc()};
          }
          EXPECT_EQ(noteListItems(fetchNoteListing(request, db)), expected);
        });
      }
    }
  }
  // The fields reach the rows.
  library.read([&](Database& db) {
    const auto items = noteListItems(fetchNoteListing(
        scopeListingRequest(SidebarScope::tag("work"), NoteSort::titleAscending, queryNow(), Calendar::utc()), db));
    ASSERT_EQ(ids(items), (Strings{"j", "a", "k", "b", "h", "n"}));
    EXPECT_TRUE(items[1].isReadOnly);
    EXPECT_EQ(items[1].captureSource, captureSourceFromRawValue("share"));
    EXPECT_EQ(items[2].firstImageFilename, std::optional<std::string>("k.png"));
    EXPECT_TRUE(items[2].hasAttachments);
  });
}

TEST_F(SidebarLibraryTest, PinnedFlagFollowsTheScope) {
  auto pinnedIDs = [&](const SidebarScope& scope) {
    Strings result;
    for (const auto& item : list(scope)) {
      if (item.isPinned) result.push_back(item.id);
    }
    return result;
  };
  EXPECT_EQ(pinnedIDs(SidebarScope::notes()), Strings{"i"});
  EXPECT_EQ(pinnedIDs(SidebarScope::pinned()), (Strings{"i", "j"}));
  EXPECT_EQ(pinnedIDs(SidebarScope::tag("work")), Strings{"j"});
}

TEST_F(SidebarLibraryTest, AWorkspaceNarrowsListsAndEveryCount) {
  library.add({.id = "w", .text = "Archived work\n#work", .modifiedAt = hoursAgo(2), .location = "archive"});
  Workspace work("Work");
  EXPECT_EQ(ids(list(SidebarScope::notes(), work)), (Strings{"a", "b", "h", "j"}));
  EXPECT_EQ(counts(work),
            (SidebarCounts{.notes = 4, .pinned = 1, .todo = 1, .today = 1, .locked = 1, .archive = 1, .inbox = 3}));
  // A workspace whose tag does not exist shows nothing.
  EXPECT_EQ(counts(Workspace("gone")), SidebarCounts{});
  EXPECT_TRUE(list(SidebarScope::notes(), Workspace("gone")).empty());
}

TEST_F(SidebarLibraryTest, WithoutSubtagNotesATagListsOnlyItsDirectNotes) {
  EXPECT_EQ(ids(list(SidebarScope::tag("work"), std::nullopt, false)), (Strings{"j", "a", "h"}));
  // Other scopes ignore the switch.
  EXPECT_EQ(list(SidebarScope::notes(), std::nullopt, false).size(), 8u);
}

TEST_F(SidebarLibraryTest, ALockedNoteWithATemplateTagIsNoTemplate) {
  library.add({.id = "lt", .text = "Locked template\n#template/x #idea", .modifiedAt = hoursAgo(0.25), .locked = true});
  EXPECT_EQ(ids(list(SidebarScope::today())), (Strings{"lt", "a"}));
  EXPECT_EQ(ids(list(SidebarScope::type(NoteType::idea))), (Strings{"lt", "c"}));
  SidebarCounts c = counts();
  EXPECT_EQ(c.today, 2);
  EXPECT_EQ(c.ideas, 2);
  // The unlocked template stays out of the same scopes.
  EXPECT_EQ(c.notes, 9);
}

TEST(SidebarScopeTest, TodayIsTheCallersCalendarDayHalfOpen) {
  testing::QueryLibrary library;
  auto berlin = *Calendar::inTimeZone("Europe/Berlin");
  // 2024-03-31 has 23 hours in Berlin: it starts 2024-03-30 23:00 UTC and ends 2024-03-31 22:00 UTC.
  auto at = [](const char* text) { return *parseDatabaseDate(text); };
  library.addAll({
      {.id = "start", .text = "Start", .modifiedAt = at("2024-03-30 23:00:00.000")},
      {.id = "before", .text = "Before", .modifiedAt = at("2024-03-30 22:59:59.999")},
      {.id = "last", .text = "Last", .modifiedAt = at("2024-03-31 21:59:59.999")},
      {.id = "tomorrow", .text = "Tomorrow", .modifiedAt = at("2024-03-31 22:00:00.000")},
  });
  auto today = library.read([&](Database& db) {
    return LibraryQueries::notes(SidebarScope::today(), NoteSort::modifiedAscending, std::nullopt, true,
                                 at("2024-03-31 12:00:00.000"), berlin, db);
  });
  EXPECT_EQ(ids(today), (Strings{"start", "last"}));
}

TEST(SidebarScopeTest, EqualityIsByCaseAndExactPayload) {
  EXPECT_EQ(SidebarScope::tag("Work"), SidebarScope::tag("Work"));
  EXPECT_NE(SidebarScope::tag("Work"), SidebarScope::tag("work"));
  EXPECT_NE(SidebarScope::type(NoteType::idea), SidebarScope::type(NoteType::log));
  EXPECT_NE(SidebarScope::notes(), SidebarScope::inbox());
  std::unordered_set<SidebarScope> set{SidebarScope::tag("Work"), SidebarScope::tag("Work"), SidebarScope::notes()};
  EXPECT_EQ(set.size(), 2u);
  // A tag path is an argument, never SQL text.
  auto filter = SidebarScope::tag("x') OR 1=1 --").sqlFilter(queryNow(), Calendar::utc());
  EXPECT_EQ(filter.predicate.sql.find("OR 1=1"), std::string::npos);
  EXPECT_EQ(filter.predicate.arguments, StatementArguments{"x') or 1=1 --"});
}

TEST(LibraryQueriesTest, TagKeyNormalisesComposesAndFolds) {
  struct Row {
    const char* path;
    const char* key;
  };
  for (const auto& row : std::vector<Row>{{" Work /  Big   Plans/ ", "work/big plans"},
                                          {"Cafe\u0301", "caf\u00e9"},
                                          {"STRASSE", "strasse"},
                                          {"a//b", "a/b"},
                                          {"", ""}}) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(LibraryQueries::tagKey(row.path), row.key);
  }
}

TEST(LibraryQueriesTest, EmptyLibraryGivesZerosAndAnEmptyTree) {
  testing::QueryLibrary library;
  library.read([&](Database& db) {
    EXPECT_EQ(LibraryQueries::counts(std::nullopt, queryNow(), Calendar::utc(), db), SidebarCounts{});
    EXPECT_TRUE(LibraryQueries::tagTree(std::nullopt, db).empty());
    auto snapshot = LibraryQueries::snapshot(SidebarScope::notes(), std::nullopt, queryNow(), Calendar::utc(), db);
    EXPECT_EQ(snapshot, LibrarySnapshot{});
  });
}

// ---- Tag tree ----

std::string dump(const std::vector<TagNode>& nodes, int depth = 0) {
  std::string out;
  for (const auto& node : nodes) {
    out += std::string(depth * 2, ' ') + node.name + " [" + node.id + "] " + std::to_string(node.noteCount) +
           (node.isPinned ? " pinned" : "") + (node.iconName ? " icon=" + *node.iconName : "") + "\n";
    out += dump(node.children, depth + 1);
  }
  return out;
}

TEST(TagTreeTest, ShapesCountsOrderAndHidesAsTheSidebarNeeds) {
  testing::QueryLibrary library;
  library.addAll({
      {.id = "1", .text = "One\n#Tag 10# #tag 2# #Tag 1#"},
      {.id = "2", .text = "Two\n#idea/books #log"},
      {.id = "3", .text = "Three\n#Projects/Alpha #projects/beta"},
      {.id = "4", .text = "Four\n#Projects/Alpha"},
      {.id = "5", .text = "Five\n#gone/x #gone/y"},
      {.id = "6", .text = "Six\n#archived", .location = "archive"},
  });
  library.execute("UPDATE tag SET iconName = 'star.fill' WHERE pathKey = 'projects/alpha'");
  library.execute(
      "INSERT INTO tag (id, pathKey, displayPath, isPinned) VALUES ('p', 'empty pinned', 'Empty Pinned', 1)");
  // An ancestor whose row went missing is made up from the display paths.
  library.execute("DELETE FROM tag WHERE pathKey = 'gone'");
  auto tree = library.read([](Database& db) { return LibraryQueries::tagTree(std::nullopt, db); });
  EXPECT_EQ(dump(tree),
            "Empty Pinned [empty pinned] 0 pinned\n"
            "gone [gone] 2\n"
            "  x [gone/x] 1\n"
            "  y [gone/y] 1\n"
            "idea [idea] 1\n"
            "  books [idea/books] 1\n"
            "Projects [projects] 2\n"
            "  Alpha [projects/alpha] 2 icon=star.fill\n"
            "  beta [projects/beta] 1\n"
            "Tag 1 [tag 1] 1\n"
            "tag 2 [tag 2] 1\n"
            "Tag 10 [tag 10] 1\n");

  // In a workspace, tags without notes there are hidden, pinned or not.
  auto inWorkspace = library.read([](Database& db) { return LibraryQueries::tagTree(Workspace("projects"), db); });
  EXPECT_EQ(dump(inWorkspace),
            "Projects [projects] 2\n"
            "  Alpha [projects/alpha] 2 icon=star.fill\n"
            "  beta [projects/beta] 1\n");
}

TEST(TagTreeTest, EqualNamesAreOrderedByKey) {
  testing::QueryLibrary library;
  library.add({.id = "1", .text = "One\n#b/same #a/same"});
  library.execute("DELETE FROM tag WHERE pathKey IN ('a', 'b')");
  library.execute("UPDATE tag SET displayPath = 'same' WHERE pathKey IN ('a/same', 'b/same')");
  // Both keys now have two components but their paths only one: no ancestors,
  // both are roots named "same".
  auto tree = library.read([](Database& db) { return LibraryQueries::tagTree(std::nullopt, db); });
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].id, "a/same");
  EXPECT_EQ(tree[1].id, "b/same");
}

// ---- Lists, items and search ----

TEST(NoteListTest, EverySortOrdersWithPinnedFirstAndIdLast) {
  testing::QueryLibrary library;
  Date t0 = hoursAgo(10), t1 = hoursAgo(5);
  library.addAll({
      {.id = "n1", .text = "banana", .modifiedAt = t1, .createdAt = t0},
      {.id = "n0", .text = "Banana", .modifiedAt = t1, .createdAt = t0},
      {.id = "n2", .text = "apple", .modifiedAt = t0, .createdAt = t1},
      {.id = "n3", .text = "cherry", .modifiedAt = t0, .createdAt = t0, .pinnedGlobal = true},
  });
  struct Row {
    NoteSort sort;
    Strings expected;
  };
  for (const auto& row : std::vector<Row>{
           {NoteSort::modifiedDescending, {"n3", "n0", "n1", "n2"}},
           {NoteSort::modifiedAscending, {"n3", "n2", "n0", "n1"}},
           {NoteSort::createdDescending, {"n3", "n2", "n0", "n1"}},
           {NoteSort::createdAscending, {"n3", "n0", "n1", "n2"}},
           {NoteSort::titleAscending, {"n3", "n2", "n0", "n1"}},
           {NoteSort::titleDescending, {"n3", "n0", "n1", "n2"}},
       }) {
    SCOPED_TRACE(std::string(rawValue(row.sort)));
    auto items = library.read([&](Database& db) {
      return LibraryQueries::notes(SidebarScope::notes(), row.sort, std::nullopt, true, queryNow(), Calendar::utc(),
                                   db);
    });
    EXPECT_EQ(ids(items), row.expected);
  }
}

TEST(NoteListTest, ItemFindsArchivedNotesButNotTrashedOrDeletedOnes) {
  testing::QueryLibrary library;
  library.addAll({
      {.id = "live", .text = "Live\n![](a.png)", .pinnedGlobal = true},
      {.id = "archived", .text = "Archived", .location = "archive"},
      {.id = "trashed", .text = "Trashed", .location = "trash"},
      {.id = "deleted", .text = "Deleted", .deleted = true},
  });
  library.read([&](Database& db) {
    auto live = LibraryQueries::item("live", db);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->title, "Live");
    EXPECT_TRUE(live->isPinned);
    EXPECT_TRUE(LibraryQueries::item("archived", db));
    EXPECT_FALSE(LibraryQueries::item("trashed", db));
    EXPECT_FALSE(LibraryQueries::item("deleted", db));
    EXPECT_FALSE(LibraryQueries::item("' OR 1=1 --", db));
  });
}

TEST(SearchTest, PagesClampTheOffsetAndKeepTermsWhenNothingMatches) {
  testing::QueryLibrary library;
  for (int i = 0; i < 45; ++i) {
    char id[8];
    std::snprintf(id, sizeof id, "n%02d", i);
    library.add({.id = id, .text = std::string("Common word ") + id, .modifiedAt = hoursAgo(i)});
  }
  library.add({.id = "other", .text = "Something else"});
  auto run = [&](const std::string& text, std::optional<std::int64_t> limit, std::int64_t offset) {
    return library.read([&](Database& db) {
      return LibraryQueries::search(text, SidebarScope::notes(), NoteSort::modifiedDescending, std::nullopt, queryNow(),
                                    Calendar::utc(), "en_US", limit, offset, db);
    });
  };
  auto page = run("common", 20, -5);
  ASSERT_EQ(page.items.size(), 20u);
  EXPECT_EQ(page.items.front().id, "n00");
  EXPECT_EQ(page.items.back().id, "n19");
  EXPECT_EQ(page.terms, Strings{"common"});
  EXPECT_EQ(run("common", 20, 40).items.size(), 5u);
  EXPECT_EQ(run("common", std::nullopt, 40).items.size(), 45u);
  auto none = run("absent", std::nullopt, 0);
  EXPECT_TRUE(none.items.empty());
  EXPECT_EQ(none.terms, Strings{"absent"});
  // The scope applies; the direct-tag restriction never does.
  library.add({.id = "tagged", .text = "Common #x/y"});
  auto inTag = library.read([&](Database& db) {
    return LibraryQueries::search("common", SidebarScope::tag("x"), NoteSort::modifiedDescending, std::nullopt,
                                  queryNow(), Calendar::utc(), "en_US", std::nullopt, 0, db);
  });
  EXPECT_EQ(ids(inTag.items), Strings{"tagged"});
}

TEST(LibraryQueriesTest, LastViewedSkipsLockedAndTrashedAndBreaksTiesByLargerId) {
  testing::QueryLibrary library;
  library.addAll({{.id = "a", .text = "A"},
                  {.id = "b", .text = "B"},
                  {.id = "c", .text = "C", .locked = true},
                  {.id = "d", .text = "D", .location = "trash"}});
  auto last = [&] { return library.read([](Database& db) { return LibraryQueries::lastViewedNoteId(db); }); };
  EXPECT_EQ(last(), std::nullopt);
  library.execute("INSERT INTO note_ui_state (noteId, lastOpenedAt) VALUES ('a', ?), ('b', ?), ('c', ?), ('d', ?)",
                  {hoursAgo(1), hoursAgo(1), hoursAgo(0), hoursAgo(0)});
  EXPECT_EQ(last(), "b");
}

TEST(LibraryQueriesTest, LibraryAttachmentsLeaveOutHiddenNotesAndDeletedFiles) {
  testing::QueryLibrary library;
  library.addAll({{.id = "a", .text = "Alpha"},
                  {.id = "z", .text = "Zulu"},
                  {.id = "arch", .text = "Archived", .location = "archive"},
                  {.id = "lk", .text = "L", .locked = true},
                  {.id = "tr", .text = "T", .location = "trash"}});
  library.execute("DELETE FROM attachment");
  auto add = [&](const char* id, const char* note, const char* name, Date created, bool deleted = false) {
    library.execute(
        "INSERT INTO attachment (id, noteId, filename, filenameKey, createdAt, updatedAt, deletedAt, uti, byteSize) "
        "VALUES (?, ?, ?, lower(?), ?, ?, ?, ?, ?)",
        {id, note, name, name, created, created, deleted ? std::optional<Date>(created) : std::nullopt,
         std::string(id) == "1" ? DatabaseValue("public.png") : DatabaseValue(),
         std::string(id) == "1" ? 10 : DatabaseValue()});
  };
  add("1", "z", "b.png", hoursAgo(1));
  add("2", "a", "B.png", hoursAgo(1));
  add("3", "a", "a.png", hoursAgo(1));
  add("4", "arch", "new.pdf", hoursAgo(0));
  add("5", "lk", "x.pdf", hoursAgo(0));
  add("6", "tr", "x.pdf", hoursAgo(0));
  add("7", "a", "gone.pdf", hoursAgo(0), true);
  auto attachments = library.read([](Database& db) { return LibraryQueries::libraryAttachments(db); });
  Strings order;
  for (const auto& a : attachments) order.push_back(a.id);
  EXPECT_EQ(order, (Strings{"4", "3", "2", "1"}));
  EXPECT_EQ(attachments.back(), (LibraryAttachment{"1", "z", "Zulu", "b.png", "public.png", 10, hoursAgo(1)}));
  EXPECT_EQ(attachments[1].uti, std::nullopt);
  EXPECT_EQ(attachments[1].byteSize, std::nullopt);
}

// ---- Snapshot and observation ----

TEST_F(SidebarLibraryTest, SnapshotAppliesTheThreeSettings) {
  library.add({.id = "img", .text = "Image\n#work\n![](pic.png)", .modifiedAt = hoursAgo(3)});
  auto snapshotOf = [&](const SidebarScope& scope) {
    return library.read(
        [&](Database& db) { return LibraryQueries::snapshot(scope, std::nullopt, queryNow(), Calendar::utc(), db); });
  };
  auto plain = snapshotOf(SidebarScope::tag("work"));
  EXPECT_EQ(ids(plain.items), (Strings{"j", "a", "img", "b", "h"}));
  EXPECT_EQ(plain.sort, NoteSort::modifiedDescending);
  auto withImage = std::find_if(plain.items.begin(), plain.items.end(), [](auto& i) { return i.id == "img"; });
  EXPECT_TRUE(withImage->hasAttachments);
  EXPECT_EQ(withImage->firstImageFilename, "pic.png");

  library.execute(
      "INSERT INTO setting (key, value) VALUES ('noteSort', '\"titleAscending\"'), ('hideSubtagNotes', 'true'), "
      "('hideAttachmentPreviews', 'true')");
  auto hidden = snapshotOf(SidebarScope::tag("work"));
  EXPECT_EQ(hidden.sort, NoteSort::titleAscending);
  EXPECT_EQ(ids(hidden.items), (Strings{"j", "a", "h", "img"}));
  for (const auto& item : hidden.items) {
    EXPECT_FALSE(item.hasAttachments);
    EXPECT_EQ(item.firstImageFilename, std::nullopt);
  }
  // The tree still counts the subtag's note under the tag.
  auto work = std::find_if(hidden.tagTree.begin(), hidden.tagTree.end(), [](auto& n) { return n.id == "work"; });
  ASSERT_NE(work, hidden.tagTree.end());
  EXPECT_EQ(work->noteCount, 5);
  // Direct queries ignore the settings.
  auto item = library.read([](Database& db) { return LibraryQueries::item("img", db); });
  EXPECT_TRUE(item->hasAttachments);
}

TEST_F(SidebarLibraryTest, AnUndecodableSettingReadsAsItsDefaultAndIsLogged) {
  std::vector<std::string> lines;
  log::setSink([&](log::Level, std::string_view, std::string_view message) { lines.emplace_back(message); });
  library.execute("INSERT INTO setting (key, value) VALUES ('noteSort', 'not json')");
  auto snapshot = library.read([&](Database& db) {
    return LibraryQueries::snapshot(SidebarScope::notes(), std::nullopt, queryNow(), Calendar::utc(), db);
  });
  log::setSink(nullptr);
  EXPECT_EQ(snapshot.sort, NoteSort::modifiedDescending);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("setting noteSort undecodable, using default"), std::string::npos);
}

TEST_F(SidebarLibraryTest, SnapshotOfAMissingWorkspaceIsEmpty) {
  auto snapshot = library.read([&](Database& db) {
    return LibraryQueries::snapshot(SidebarScope::notes(), Workspace("gone"), queryNow(), Calendar::utc(), db);
  });
  EXPECT_FALSE(snapshot.workspaceExists);
  EXPECT_TRUE(snapshot.items.empty());
  EXPECT_TRUE(snapshot.tagTree.empty());
  EXPECT_EQ(snapshot.counts, SidebarCounts{});
}

TEST_F(SidebarLibraryTest, ObservationDeliversEachDistinctSnapshotThroughTheExecutor) {
  auto executor = std::make_shared<ManualExecutor>();
  std::atomic<int> clockCalls{0};
  std::vector<LibrarySnapshot> delivered;
  std::vector<std::exception_ptr> errors;
  auto token = LibraryQueries::observeSnapshot(
      SidebarScope::today(), std::nullopt, library.database, Calendar::utc(),
      [&] {
        ++clockCalls;
        return queryNow();
      },
      executor, [&](std::exception_ptr error) { errors.push_back(error); },
      [&](const LibrarySnapshot& snapshot) { delivered.push_back(snapshot); });
  // The first snapshot arrives before the call returns.
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(ids(delivered[0].items), Strings{"a"});
  EXPECT_EQ(clockCalls, 1);

  library.add({.id = "new", .text = "New today", .modifiedAt = hoursAgo(2)});
  executor->runPending();
  ASSERT_EQ(delivered.size(), 2u);
  EXPECT_EQ(ids(delivered[1].items), (Strings{"a", "new"}));
  EXPECT_EQ(clockCalls, 2);

  // A write that changes nothing the snapshot shows delivers nothing.
  library.execute("UPDATE note SET text = text WHERE id = 'new'");
  executor->runPending();
  EXPECT_EQ(delivered.size(), 2u);

  token.cancel();
  library.add({.id = "late", .text = "Late", .modifiedAt = hoursAgo(1)});
  executor->runPending();
  EXPECT_EQ(delivered.size(), 2u);
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace ravo
