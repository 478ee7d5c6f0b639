// The note listing against its reference form: whole note rows selected with
// the conditions joined one by one, ordered and paged by SQLite, counted with
// COUNT(*), and every row's fields and match count made from the stored note
// text. Fixed and random listings and searches must give the same rows in
// the same order, over a library with locked, trashed, archived, deleted and
// untitled notes, nested tags, pins and to-dos.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "QueriesTestSupport.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Queries/NoteListing.h"
#include "RavoNotesCore/Search/SearchMatchCounter.h"
#include "RavoNotesCore/Search/SearchParser.h"

namespace ravo {

void PrintTo(const NoteListingRow& row, std::ostream* out) {
  auto list = [](const std::vector<std::string>& items) {
    std::string joined;
    for (const auto& item : items) joined += item + ",";
    return "[" + joined + "]";
  };
  *out << "{" << row.id << " '" << row.title << "' locked=" << row.isLocked << " pinned=" << row.isPinnedGlobal
       << " location=" << rawValue(row.location) << " text=" << (row.text ? "'" + *row.text + "'" : "none")
       << " length=" << row.length << " tags=" << list(row.tags) << " pins=" << list(row.pinTags)
       << " todos=" << row.openTodos << "/" << row.doneTodos << " attachments=" << list(row.attachments)
       << " matches=" << row.matchCount << "}";
}

namespace {

using testing::hoursAgo;
using testing::NoteSpec;
using testing::QueryLibrary;

// Files named "a..." exist; any other name does not.
bool exists(const std::string& filename, const std::string&, Database&) {
  return filename.starts_with("a");
}

// The listing as the plain statements would give it.
NoteListing referenceListing(const NoteListingRequest& request, Database& db) {
  std::vector<std::string> conditions = {"n.deletedAt IS NULL"};
  StatementArguments arguments;
  if (request.location) {
    conditions.push_back("n.location = ?");
    arguments.emplace_back(std::string(rawValue(*request.location)));
  }
  if (request.tagKey) {
    conditions.push_back(
        "n.id IN (SELECT nt.noteId FROM note_tag nt JOIN tag t ON t.id = nt.tagId WHERE t.pathKey = ?)");
    arguments.emplace_back(*request.tagKey);
  }
  conditions.push_back("(" + request.scope.sql + ")");
  arguments.insert(arguments.end(), request.scope.arguments.begin(), request.scope.arguments.end());
  std::string joins;
  std::vector<SearchMatchCounter::Needle> needles;
  if (request.search) {
    const SearchFilter filter =
        SearchCompiler::filter(request.search->expression, request.search->now, request.search->calendar);
    joins = filter.joins + " ";
    conditions.push_back("(" + filter.predicate + ")");
    arguments.insert(arguments.end(), filter.arguments.begin(), filter.arguments.end());
    SearchMatchCounter::collectNeedles(request.search->expression, needles);
  }
  std::string where;
  for (const std::string& condition : conditions) where += (where.empty() ? "" : " AND ") + condition;

  NoteListing listing;
  listing.total =
      db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM note n " + joins + "WHERE " + where, arguments).value_or(0);
  StatementArguments paged = arguments;
  paged.emplace_back(request.limit.value_or(-1));
  paged.emplace_back(request.offset);
  std::vector<Note> notes;
  db.forEach("SELECT n.* FROM note n " + joins + "WHERE " + where + "\nORDER BY " + listingOrderClause(request.order) +
                 " LIMIT ? OFFSET ?",
             paged, [&](const Row& row) { notes.push_back(Note::fromRow(row)); });
  listing.rows = listingRows(notes, request.fields, request.attachmentExists, db);
  for (std::size_t i = 0; i < notes.size(); ++i) {
    listing.rows[i].matchCount = SearchMatchCounter::count(needles, notes[i].text);
  }
  return listing;
}

class NoteListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library.addAll({
        {"n01", "# Garden plan\nthe garden by the harbor ![](a.png) [x](b.pdf) ![](a.png)\n#work\n", hoursAgo(1)},
        {"n02", "Café notes\nnaïve café in der Straße #home #Work/Meetings\n- [ ] buy\n- [x] paid\n", hoursAgo(2)},
        {"n03", "Meetings\nagenda for the garden party #work/meetings/weekly\n", hoursAgo(3), hoursAgo(30)},
        {"n04", "Secret garden\nhidden harbor #work\n", hoursAgo(4), {}, "notes", false, true},
        {"n05", "Trashed garden\nold harbor café #gone\n", hoursAgo(5), {}, "trash"},
        {"n06", "Archived plans\ngarden of old #work/old\n", hoursAgo(6), {}, "archive", true},
        {"n07", "", hoursAgo(7)},
        {"n08", "\n\nuntitled garden body with STRASSE\n", hoursAgo(8)},
        {"n09", "Deleted garden\n#work\n", hoursAgo(9), {}, "notes", false, false, true},
        {"n10",
         "Pinned news\nnew news #work #home ![](a.txt)\n",
         hoursAgo(10),
         hoursAgo(40),
         "notes",
         true,
         false,
         false,
         {"work", "home"}},
        {"n11", "Same time\nab abab garden\n", hoursAgo(1)},
        {"n12", "same time\n#idea garden\n", hoursAgo(1), hoursAgo(2)},
    });
    // A display path that differs from the written form of its key.
    library.execute("UPDATE tag SET displayPath = 'WORK' WHERE pathKey = 'work'");
  }

  void expectSameListing(const NoteListingRequest& request) {
    library.read([&](Database& db) {
      const NoteListing expected = referenceListing(request, db);
      const NoteListing actual = fetchNoteListing(request, db);
      EXPECT_EQ(actual.total, expected.total);
      EXPECT_EQ(actual.rows, expected.rows);
      if (!expected.rows.empty()) ++nonEmpty;
    });
  }

  NoteListingRequest request(std::optional<std::string> search = std::nullopt) {
    NoteListingRequest listing;
    listing.fields = ListingFields::all();
    listing.attachmentExists = exists;
    listing.order = {{ListingOrderKey::Column::pinned, true}, {ListingOrderKey::Column::modified, true}};
    if (search) listing.search = ListingSearch{SearchParser::parse(*search, "en_US"), testing::queryNow()};
    return listing;
  }

  QueryLibrary library;
  int nonEmpty = 0;
};

TEST_F(NoteListingTest, TableOfListingsMatchesTheReferenceForm) {
  struct Case {
    std::string name;
    NoteListingRequest request;
  };
  auto with = [&](auto change, std::optional<std::string> search = std::nullopt) {
    NoteListingRequest listing = request(search);
    change(listing);
    return listing;
  };
  const std::vector<Case> cases = {
      {"every location", with([](auto& r) { (void)r; })},
      {"notes", with([](auto& r) { r.location = NoteLocation::notes; })},
      {"trash", with([](auto& r) { r.location = NoteLocation::trash; })},
      {"tag with nested", with([](auto& r) { r.tagKey = "work"; })},
      {"unknown tag", with([](auto& r) { r.tagKey = "nope"; })},
      {"title ascending", with([](auto& r) {
         r.order = {{ListingOrderKey::Column::title, false}};
       })},
      {"created then title", with([](auto& r) {
         r.order = {{ListingOrderKey::Column::created, false}, {ListingOrderKey::Column::title, true}};
       })},
      {"page", with([](auto& r) {
         r.limit = 3;
         r.offset = 2;
       })},
      {"offset only", with([](auto& r) { r.offset = 4; })},
      {"no fields", with([](auto& r) { r.fields = {}; })},
      {"length only", with([](auto& r) {
         r.fields = ListingFields{false, true};
       })},
      {"scope", with([](auto& r) {
         r.scope = SQLFragment(
             "EXISTS (SELECT 1 FROM note_tag s JOIN tag t ON t.id = s.tagId WHERE s.noteId = n.id AND t.pathKey = ?)",
             {std::string("home")});
       })},
      {"word", with([](auto&) {}, "garden")},
      {"phrase", with([](auto&) {}, "\"garden party\"")},
      {"tag search", with([](auto&) {}, "#work")},
      {"sharp s", with([](auto&) {}, "strasse")},
      {"negation and alternative", with([](auto&) {}, "-garden or news")},
      {"search page in trash", with(
                                   [](auto& r) {
                                     r.location = NoteLocation::trash;
                                     r.limit = 1;
                                   },
                                   "harbor")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameListing(c.request);
  }
  EXPECT_GT(nonEmpty, 12);
}

TEST_F(NoteListingTest, RandomListingsMatchTheReferenceForm) {
  const std::vector<std::string> operands = {"garden", "harbor",         "café",   "cafe",   "strasse",
                                             "straße", "news",           "ab",     "gar",    "\"garden party\"",
                                             "#work",  "#work/meetings", "#home",  "!#work", "@locked",
                                             "@todo",  "@untagged",      "@title", "zzz",    "@untitled"};
  const std::vector<std::optional<std::string>> tags = {std::nullopt, "work", "work/meetings", "home", "idea"};
  std::mt19937 random(20261218);
  for (int i = 0; i < 300 && !HasFailure(); ++i) {
    std::optional<std::string> search;
    if (random() % 4 != 0) {
      std::string query;
      for (int j = 0, n = 1 + int(random() % 3); j < n; ++j) {
        if (j > 0) query += random() % 3 == 0 ? " or " : " ";
        if (random() % 4 == 0) query += "-";
        query += operands[random() % operands.size()];
      }
      search = query;
    }
    NoteListingRequest listing = request(search);
    SCOPED_TRACE(search.value_or("(listing)"));
    if (random() % 3 != 0) listing.location = static_cast<NoteLocation>(random() % 3);
    listing.tagKey = tags[random() % tags.size()];
    listing.order.clear();
    for (int k = 0, n = int(random() % 3); k < n; ++k) {
      listing.order.push_back({static_cast<ListingOrderKey::Column>(random() % 4), random() % 2 == 0});
    }
    if (random() % 2 == 0) listing.limit = random() % 5;
    listing.offset = random() % 3;
    listing.fields = {random() % 2 == 0, random() % 2 == 0, random() % 2 == 0,
                      random() % 2 == 0, random() % 2 == 0, random() % 2 == 0};
    expectSameListing(listing);
  }
  EXPECT_GT(nonEmpty, 50);
}

// Texts, tags and to-dos are read in batches of row ids; rows of every batch
// must keep their own values, in the listing's order, not the batch's.
TEST_F(NoteListingTest, ListingsLongerThanOneReadBatchMatchTheReferenceForm) {
  std::vector<NoteSpec> bulk;
  for (int i = 0; i < 1000; ++i) {
    std::string text = "Bulk " + std::to_string(i) + "\n";
    for (int k = 0; k <= i % 4; ++k) text += i % 3 == 0 ? "garden harbor " : "harbor ";
    if (i % 5 == 0) text += "#work/bulk ";
    if (i % 7 == 0) text += "![](a" + std::to_string(i) + ".png) [f](b.pdf)";
    if (i % 11 == 0) text += "\n- [ ] to do";
    NoteSpec spec{"b" + std::to_string(10000 + i), text, hoursAgo(1 + (i * 7919) % 997)};
    spec.locked = i % 97 == 0;
    bulk.push_back(spec);
  }
  library.addAll(bulk);
  for (const std::optional<std::string>& search :
       std::vector<std::optional<std::string>>{std::nullopt, "garden", "harbor -#work", "#work"}) {
    for (const ListingFields& fields :
         {ListingFields::all(), ListingFields{false, true, true, false, true, false}, ListingFields{}}) {
      SCOPED_TRACE(search.value_or("(listing)"));
      NoteListingRequest listing = request(search);
      listing.fields = fields;
      expectSameListing(listing);
    }
  }
  EXPECT_EQ(nonEmpty, 12);
}

TEST_F(NoteListingTest, RowsCarryTheFieldsOfTheNote) {
  NoteListingRequest listing = request("garden");
  listing.location = NoteLocation::notes;
  listing.order = {{ListingOrderKey::Column::title, false}};
  const NoteListing found = library.read([&](Database& db) { return fetchNoteListing(listing, db); });
  std::vector<std::string> ids;
  for (const auto& row : found.rows) ids.push_back(row.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"n08", "n01", "n03", "n11", "n12"}));  // not the locked one
  EXPECT_EQ(found.total, 5);
  const NoteListingRow& plan = found.rows[1];
  EXPECT_EQ(plan.tags, (std::vector<std::string>{"WORK"}));
  EXPECT_EQ(plan.attachments, (std::vector<std::string>{"a.png"}));
  EXPECT_EQ(plan.matchCount, 2);

  listing = request();
  listing.tagKey = "work";
  listing.order = {{ListingOrderKey::Column::title, false}};
  const NoteListing tagged = library.read([&](Database& db) { return fetchNoteListing(listing, db); });
  auto locked = *std::find_if(tagged.rows.begin(), tagged.rows.end(), [](const auto& row) { return row.id == "n04"; });
  EXPECT_TRUE(locked.isLocked);
  EXPECT_EQ(locked.text, std::nullopt);
  EXPECT_EQ(locked.length, 0);
  EXPECT_TRUE(locked.tags.empty());
}

}  // namespace
}  // namespace ravo
