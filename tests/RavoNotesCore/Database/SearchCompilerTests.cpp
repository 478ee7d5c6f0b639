#include <gtest/gtest.h>

#include "DatabaseTestSupport.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Search/SearchParser.h"

namespace ravo {
namespace {

std::string describe(const StatementArguments& arguments) {
  std::string out;
  for (const auto& argument : arguments) {
    if (!out.empty()) out += ", ";
    out += argument.debugDescription();
  }
  return out;
}

Date at(const char* text) {
  return *parseDatabaseDate(text);
}

SearchFilter compileText(const std::string& query, Date now = at("2024-03-09 12:00:00"),
                         const Calendar& calendar = Calendar::utc()) {
  return SearchCompiler::filter(SearchParser::parse(query, "en_US"), now, calendar);
}

constexpr const char* fourWay =
    "COALESCE(instr(c.title, ?) > 0 OR instr(c.body, ?) > 0 OR instr(c.attachmentNames, ?) > 0 OR "
    "instr(c.ocrText, ?) > 0, 0)";
constexpr const char* trigram =
    "(n.id IS NOT NULL AND n.rowid IN (SELECT rowid FROM note_fts_trigram WHERE note_fts_trigram MATCH ?))";
constexpr const char* words = "(n.id IS NOT NULL AND n.rowid IN (SELECT rowid FROM note_fts WHERE note_fts MATCH ?))";
constexpr const char* withDescendants =
    "n.id IN (SELECT nt.noteId FROM note_tag nt JOIN tag t ON t.id = nt.tagId WHERE t.pathKey = ?)";

TEST(SearchCompiler, CompilesTermsPhrasesTagsAndSpecials) {
  struct Case {
    std::string query;
    std::string predicate;
    std::string arguments;
  };
  const std::vector<Case> cases = {
      {"", "1", ""},
      {"a", fourWay, "'a', 'a', 'a', 'a'"},
      {"ab", fourWay, "'ab', 'ab', 'ab', 'ab'"},
      {"abc", trigram, "'\"abc\"'"},
      {"Café", trigram, "'\"cafe\"'"},
      {"@title ab", "(COALESCE(instr(c.title, ?) > 0, 0))", "'ab'"},
      {"@title", "1", ""},
      {"@ocr abc", std::string("(") + trigram + ")", "'ocrText : \"abc\"'"},
      {"@title @ocr xyz", std::string("(") + trigram + ")", "'title : \"xyz\"'"},
      {"-@title foo", std::string("(") + trigram + ")", "'\"foo\"'"},
      {"\"hello\"", words, "'\"hello\"'"},
      {"\"hello world\"", trigram, "'\"hello world\"'"},
      {"\"e-mail\"", std::string("(") + words + " AND " + trigram + ")", "'\"e-mail\"', '\"e-mail\"'"},
      {"\"日本語\"", trigram, "'\"日本語\"'"},
      {"\"?!\"", fourWay, "'?!', '?!', '?!', '?!'"},
      {"#Work", withDescendants, "'work'"},
      {"-#work", std::string("NOT ") + withDescendants, "'work'"},
      {"!#work",
       "n.id IN (SELECT nt.noteId FROM note_tag nt JOIN tag t ON t.id = nt.tagId\n"
       "    WHERE t.pathKey = ? AND nt.isDirect AND NOT EXISTS (\n"
       "        SELECT 1 FROM note_tag nt2 JOIN tag t2 ON t2.id = nt2.tagId\n"
       "        WHERE nt2.noteId = nt.noteId AND substr(t2.pathKey, 1, ?) = ?))",
       "'work', 5, 'work/'"},
      {"#*/work",
       "n.id IN (SELECT nt.noteId FROM note_tag nt JOIN tag t ON t.id = nt.tagId\n"
       "    WHERE length(t.pathKey) > ? AND substr(t.pathKey, -?) = ?)",
       "5, 5, '/work'"},
      {"@todo", "COALESCE(s.openTodos > 0, 0)", ""},
      {"@date(2024)", "(n.modifiedAt >= ? AND n.modifiedAt < ?)",
       "'2024-01-01 00:00:00.000', '2025-01-01 00:00:00.000'"},
      {"@date(>2024-05)", "n.modifiedAt >= ?", "'2024-06-01 00:00:00.000'"},
      {"@date(<2024-05-01)", "n.modifiedAt < ?", "'2024-05-01 00:00:00.000'"},
      {"@date(9999)", "n.modifiedAt >= ?", "'9999-01-01 00:00:00.000'"},
      {"@date(>9999)", "0", ""},
      {"@today", "(n.modifiedAt >= ? AND n.modifiedAt < ?)", "'2024-03-09 00:00:00.000', '2024-03-10 00:00:00.000'"},
      {"@last7days", "n.modifiedAt >= ?", "'2024-03-02 00:00:00.000'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    auto result = compileText(c.query);
    EXPECT_EQ(result.joins,
              "LEFT JOIN note_stats s ON s.noteId = n.id\nLEFT JOIN note_search_content c ON c.noteId = n.id");
    EXPECT_EQ(result.predicate, c.predicate);
    EXPECT_EQ(describe(result.arguments), c.arguments);
  }
}

TEST(SearchCompiler, MatchTextsDoubleInnerQuotes) {
  auto result = SearchCompiler::filter(SearchExpr::term("say \"hi\" now"), at("2024-03-09 12:00:00"), Calendar::utc());
  EXPECT_EQ(describe(result.arguments), "'\"say \"\"hi\"\" now\"'");
}

TEST(SearchCompiler, DayStartsFollowTheCalendarAcrossDaylightSaving) {
  auto berlin = *Calendar::inTimeZone("Europe/Berlin");
  // 2024-03-31 01:30 in Berlin, the morning clocks moved forward.
  auto result = compileText("@last7days", at("2024-03-31 00:30:00"), berlin);
  EXPECT_EQ(describe(result.arguments), "'2024-03-23 23:00:00.000'");  // 2024-03-24 00:00 in Berlin
  auto today = compileText("@today", at("2024-03-31 00:30:00"), berlin);
  EXPECT_EQ(describe(today.arguments), "'2024-03-30 23:00:00.000', '2024-03-31 22:00:00.000'");
}

TEST(SearchCompiler, TheFullQueryOrdersArgumentsLikeItsPlaceholders) {
  SearchCompiler::ScopeSQL scope{SQLFragment("EXISTS (SELECT 1 FROM note_pin p WHERE p.noteId = n.id\n    AND p.tagId "
                                             "= (SELECT id FROM tag WHERE pathKey = ?))",
                                             {"pinned-key"}),
                                 SQLFragment("scope = ?", {"scope-key"})};
  auto query = SearchCompiler::compile(SearchParser::parse("x or y", "en_US"), scope, NoteSort::titleAscending,
                                       SQLFragment("workspace = ?", {"ws-key"}), at("2024-03-09 12:00:00"),
                                       Calendar::utc(), 50, -5);
  EXPECT_EQ(describe(query.arguments),
            "'pinned-key', 'scope-key', 'ws-key', 'x', 'x', 'x', 'x', 'y', 'y', 'y', 'y', 50, 0");
  EXPECT_NE(query.sql.find("WHERE ((scope = ?) AND workspace = ?) AND "), std::string::npos) << query.sql;
  EXPECT_NE(query.sql.find("\nORDER BY isPinned DESC, n.titleKey ASC, n.modifiedAt DESC, n.id\nLIMIT ? OFFSET ?"),
            std::string::npos);
  auto unlimited =
      SearchCompiler::compile(SearchExpr::and_({}), {SQLFragment("n.isPinnedGlobal"), SQLFragment("1")},
                              NoteSort::modifiedDescending, std::nullopt, at("2024-03-09 12:00:00"), Calendar::utc());
  EXPECT_EQ(unlimited.sql.find("LIMIT"), std::string::npos);
  EXPECT_TRUE(unlimited.arguments.empty());
  // The statement is valid SQL over the library schema.
  auto database = AppDatabase::inMemory();
  database.pool()->read([&](Database& db) { EXPECT_TRUE(db.fetchAll(unlimited.sql, unlimited.arguments).empty()); });
  database.pool()->read([&](Database& db) {
    EXPECT_TRUE(db.fetchAll(query.sql.substr(0, query.sql.find("FROM note n")) + "FROM note n\n" +
                                SearchCompiler::filterJoins + "\nWHERE 0",
                            {"pinned-key"})
                    .empty());
  });
}

}  // namespace
}  // namespace ravo
