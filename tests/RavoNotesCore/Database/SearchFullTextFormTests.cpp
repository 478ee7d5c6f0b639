// The compiler looks full-text matches up by note rowid (a search row has its
// note's rowid). These tests hold it to
// the row-by-row form it replaced (each note's joined search row tested
// against the index) on a library with the awkward cases: notes without a
// search row, locked and trashed notes, a note without an id, short and
// non-ASCII words, punctuation, tags, negations and alternatives.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "DatabaseTestSupport.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Search/SearchParser.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

std::string lookupForm(const std::string& table) {
  return "(n.id IS NOT NULL AND n.rowid IN (SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?))";
}

std::string rowByRowForm(const std::string& table) {
  return "COALESCE(c.rowid IN (SELECT rowid FROM " + table + " WHERE " + table + " MATCH ?), 0)";
}

// The statement with every full-text test written row by row; the count of
// tests rewritten goes to `replaced`.
std::string rowByRow(std::string sql, int& replaced) {
  for (const char* table : {"note_fts", "note_fts_trigram"}) {
    const std::string from = lookupForm(table);
    const std::string to = rowByRowForm(table);
    for (auto at = sql.find(from); at != std::string::npos; at = sql.find(from, at + to.size())) {
      sql.replace(at, from.size(), to);
      ++replaced;
    }
  }
  return sql;
}

using IDs = std::multiset<std::string>;

IDs noteIDs(Database& db, const std::string& sql, const StatementArguments& arguments) {
  IDs ids;
  db.forEach(sql, arguments,
             [&](const Row& row) { ids.insert(row.get<std::optional<std::string>>(0).value_or("<no id>")); });
  return ids;
}

class SearchFullTextForm : public ::testing::Test {
 protected:
  void SetUp() override {
    database = std::make_unique<AppDatabase>(folder / "library.sqlite");
    database->pool()->write([&](Database& db) {
      add(db, "Garden plan\nthe garden by the quiet harbor, e-mail Anna\n#work\n");
      add(db, "Café notes\nnaïve café au lait in der Straße\n#home\n");
      add(db, "日本語のノート\n日本語 text, e-mail me\n#work/meetings\n");
      add(db, "Meetings\nagenda for the garden party\n- [ ] call x\n#work/meetings\n");
      add(db, "Secret garden\nhidden harbor e-mail\n#work\n", [](Note& note) { note.isLocked = true; });
      add(db, "Trashed garden\nold harbor café\n", [](Note& note) {
        note.location = NoteLocation::trash;
        note.trashedAt = testing::fixedDate();
      });
      add(db, "ab\nab a é x\n");
      add(db, "");
      add(db, "Ελληνικά γράμματα\nmail and garden\n#home\n");
      add(db, "?! mark\nwhat?! really\n");
      std::string unindexed = add(db, "Unindexed garden\nharbor café 日本語\n#work\n");
      db.execute("DELETE FROM note_search_content WHERE noteId = ?", {unindexed});
      std::string scanned = add(db, "Receipt\n![](scan.png)\n");
      db.execute("UPDATE note_search_content SET ocrText = 'scanned garden receipt ab' WHERE noteId = ?", {scanned});
      // The old schema lets a note row go without an id; such a row has no
      // search row and must match no text.
      std::string copied = add(db, "Copied garden\nharbor\n");
      db.execute("CREATE TEMP TABLE copied_note AS SELECT * FROM note WHERE id = ?", {copied});
      db.execute("UPDATE copied_note SET id = NULL");
      db.execute("INSERT INTO note SELECT * FROM copied_note");
      db.execute("DROP TABLE copied_note");
    });
  }

  template <typename Adjust = void (*)(Note&)>
  std::string add(
      Database& db, const std::string& text, Adjust adjust = [](Note&) {}) {
    Note note;
    note.createdAt = note.modifiedAt = testing::fixedDate(++count * 1000);
    note.id = newTimeOrderedID(note.createdAt);
    note.text = text;
    adjust(note);
    records::insert(db, note);
    NoteIndexer::index(note.id, note.text, db);
    return note.id;
  }

  // Compiles `query`, runs both forms as a bare filter and as the whole list
  // query, and expects the same notes. Returns how many notes matched.
  std::size_t expectSameNotes(const std::string& query) {
    SCOPED_TRACE(query);
    const Date now = testing::fixedDate();
    SearchExpr expr = SearchParser::parse(query, "en_US");
    SearchFilter filter = SearchCompiler::filter(expr, now, Calendar::utc());
    const std::string select = std::string("SELECT n.id FROM note n\n") + filter.joins + "\nWHERE ";
    auto list = SearchCompiler::compile(expr, {SQLFragment("n.isPinnedGlobal"), SQLFragment("n.location != 'trash'")},
                                        NoteSort::titleAscending, std::nullopt, now, Calendar::utc());
    int replaced = 0;
    std::string oldFilter = rowByRow(filter.predicate, replaced);
    int replacedInList = 0;
    std::string oldList = rowByRow(list.sql, replacedInList);
    EXPECT_EQ(replaced, replacedInList);
    fullTextTests += replaced;
    return database->pool()->read([&](Database& db) {
      IDs fast = noteIDs(db, select + filter.predicate, filter.arguments);
      EXPECT_EQ(fast, noteIDs(db, select + oldFilter, filter.arguments));
      EXPECT_EQ(noteIDs(db, select + "NOT (" + filter.predicate + ")", filter.arguments),
                noteIDs(db, select + "NOT (" + oldFilter + ")", filter.arguments));
      EXPECT_EQ(noteIDs(db, list.sql, list.arguments), noteIDs(db, oldList, list.arguments));
      return fast.size();
    });
  }

  testing::TemporaryDirectory folder{"ravo-search-form"};
  std::unique_ptr<AppDatabase> database;
  int count = 0;
  int fullTextTests = 0;
};

// A NUL byte once ended what the word index saw of a note, while phrases and
// short terms still found the words after it.
TEST_F(SearchFullTextForm, WordsAfterANulByteAreFoundOnEveryPath) {
  const std::string text("Nul note\nzulu\0yankee xray\n", 26);
  const std::string id = database->pool()->write([&](Database& db) { return add(db, text); });
  for (const std::string query : {"yankee", "xray", "\"yankee xray\"", "ya", "zulu", "yank", "yankee xray"}) {
    SCOPED_TRACE(query);
    const SearchFilter filter =
        SearchCompiler::filter(SearchParser::parse(query, "en_US"), testing::fixedDate(), Calendar::utc());
    const IDs found = database->pool()->read([&](Database& db) {
      return noteIDs(db, "SELECT n.id FROM note n\n" + filter.joins + "\nWHERE " + filter.predicate, filter.arguments);
    });
    EXPECT_EQ(found, IDs{id});
  }
}

TEST_F(SearchFullTextForm, TableOfQueriesMatchesTheRowByRowForm) {
  struct Case {
    std::string query;
    std::size_t notes;  // how many notes match, so that no row passes by matching nothing
  };
  const std::vector<Case> cases = {
      {"garden", 6},  // not the locked, unindexed or id-less notes
      {"-garden", 8},
      {"\"garden\"", 6},
      {"-\"garden\"", 8},
      {"gar", 6},
      {"-gar", 8},
      {"harbor", 3},
      {"\"quiet harbor\"", 1},
      {"-\"quiet harbor\"", 13},
      {"\"e-mail\"", 2},
      {"-\"e-mail\"", 12},
      {"mail", 3},
      {"café", 2},
      {"\"Cafe\"", 2},
      {"naive", 1},
      {"strasse", 1},
      {"straße", 1},
      {"日本語", 1},
      {"\"日本語\"", 1},
      {"-日本語", 13},
      {"ab", 2},
      {"-ab", 12},
      {"é", 10},
      {"\"?!\"", 1},
      {"γράμματα", 1},
      {"garden or harbor", 6},
      {"garden or -harbor", 14},
      {"-garden -harbor", 8},
      {"garden -#work", 4},
      {"#work garden", 2},
      {"-#work or garden", 11},
      {"@title garden", 3},
      {"@title -garden", 11},
      {"@ocr garden", 1},
      {"@ocr -garden", 13},
      {"@locked or garden", 7},
      {"@locked -garden", 1},
      {"@empty or -garden", 8},
      {"@todo garden", 1},
      {"zzz", 0},
      {"-zzz", 14},  // every note, the id-less one too
  };
  for (const auto& c : cases) {
    EXPECT_EQ(expectSameNotes(c.query), c.notes) << c.query;
  }
  EXPECT_GT(fullTextTests, 30);
}

TEST_F(SearchFullTextForm, RandomQueriesMatchTheRowByRowForm) {
  const std::vector<std::string> operands = {"garden",
                                             "gar",
                                             "den",
                                             "harbor",
                                             "a",
                                             "ab",
                                             "x",
                                             "é",
                                             "café",
                                             "Cafe",
                                             "naïve",
                                             "straße",
                                             "日本",
                                             "日本語",
                                             "γράμματα",
                                             "mail",
                                             "e-mail",
                                             "zzz",
                                             "receipt",
                                             "?!",
                                             "\"quiet harbor\"",
                                             "\"e-mail\"",
                                             "\"garden\"",
                                             "\"日本語\"",
                                             "\"?!\"",
                                             "\"café\"",
                                             "\"gar\"",
                                             "#work",
                                             "#work/meetings",
                                             "!#work",
                                             "#*/meetings",
                                             "#home",
                                             "@locked",
                                             "@todo",
                                             "@title",
                                             "@ocr",
                                             "@untagged",
                                             "@empty",
                                             "@untitled"};
  std::mt19937 random(20261217);
  std::size_t nonEmpty = 0;
  for (int i = 0; i < 400; ++i) {
    std::string query;
    int length = 1 + int(random() % 4);
    for (int j = 0; j < length; ++j) {
      if (j > 0) query += random() % 3 == 0 ? " or " : " ";
      if (random() % 3 == 0) query += "-";
      query += operands[random() % operands.size()];
    }
    if (expectSameNotes(query) > 0) ++nonEmpty;
    if (HasFailure()) break;
  }
  EXPECT_GT(fullTextTests, 300);
  EXPECT_GT(nonEmpty, 100u);
}

}  // namespace
}  // namespace ravo
