#include <gtest/gtest.h>

#include <random>

#include "DatabaseTestSupport.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/NoteListItem.h"
#include "RavoNotesCore/Database/SearchCompiler.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Search/SearchParser.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::fixedDate;

// A library where notes are written as the store writes them: the row first,
// then the indexer, in one write.
class NoteIndexerTest : public ::testing::Test {
 protected:
  void write(const std::string& id, const std::string& text, bool locked = false) {
    database.pool()->write([&](Database& db) {
      if (!records::exists<Note>(db, id)) {
        Note note;
        note.id = id;
        note.createdAt = note.modifiedAt = fixedDate();
        records::insert(db, note);
      }
      db.execute("UPDATE note SET text = ?, isLocked = ? WHERE id = ?", {locked ? "" : text, locked, id});
      NoteIndexer::index(id, text, db);
    });
  }
  template <class T>
  std::vector<T> values(const std::string& sql, const StatementArguments& arguments = {}) {
    return database.pool()->read([&](Database& db) { return db.fetchValues<T>(sql, arguments); });
  }
  std::vector<std::string> strings(const std::string& sql, const StatementArguments& arguments = {}) {
    return values<std::string>(sql, arguments);
  }
  std::vector<std::string> search(const std::string& query) {
    auto filter = SearchCompiler::filter(SearchParser::parse(query, "en_US"), fixedDate(), Calendar::utc());
    return database.pool()->read([&](Database& db) {
      return db.fetchValues<std::string>(
          "SELECT n.id FROM note n\n" + filter.joins + "\nWHERE " + filter.predicate + "\nORDER BY n.id",
          filter.arguments);
    });
  }

  AppDatabase database = AppDatabase::inMemory();
};

TEST_F(NoteIndexerTest, APlainTextLeavesStatsAndASearchRowOnly) {
  write("n", "Just a title\nand a line");
  EXPECT_TRUE(strings("SELECT tagId FROM note_tag").empty());
  EXPECT_TRUE(strings("SELECT targetKey FROM wiki_link").empty());
  EXPECT_TRUE(strings("SELECT text FROM heading").empty());
  EXPECT_EQ(strings("SELECT attachmentNames || '|' || COALESCE(firstImage, 'NULL') FROM note_stats"),
            std::vector<std::string>{"|NULL"});
  EXPECT_EQ(strings("SELECT title || '|' || titleKey || '|' || subtitle FROM note"),
            std::vector<std::string>{"Just a title|just a title|and a line"});
  EXPECT_EQ(strings("SELECT title || '|' || body FROM note_search_content"),
            std::vector<std::string>{"just a title|just a title\nand a line"});
}

TEST_F(NoteIndexerTest, TagsKeepTheirFirstWrittenFormAndAncestors) {
  write("n", "Title\n#Work/Projects and #work and #Home");
  EXPECT_EQ(strings("SELECT t.pathKey || ':' || t.displayPath || ':' || nt.isDirect FROM note_tag nt "
                    "JOIN tag t ON t.id = nt.tagId ORDER BY t.pathKey"),
            (std::vector<std::string>{"home:Home:1", "work:Work:1", "work/projects:Work/Projects:1"}));
  // An ancestor that is not written itself is not direct.
  write("m", "Title\n#a/b/c");
  EXPECT_EQ(strings("SELECT t.pathKey || ':' || nt.isDirect FROM note_tag nt JOIN tag t ON t.id = nt.tagId "
                    "WHERE nt.noteId = 'm' ORDER BY t.pathKey"),
            (std::vector<std::string>{"a:0", "a/b:0", "a/b/c:1"}));
  // Unused tags go, unless pinned in the sidebar; pins under dropped tags go.
  database.pool()->write([](Database& db) {
    db.execute("UPDATE tag SET isPinned = 1 WHERE pathKey = 'home'");
    db.execute("INSERT INTO note_pin (noteId, tagId) SELECT 'n', id FROM tag WHERE pathKey = 'work/projects'");
  });
  write("n", "Title\n#work");
  EXPECT_EQ(strings("SELECT pathKey FROM tag ORDER BY pathKey"),
            (std::vector<std::string>{"a", "a/b", "a/b/c", "home", "work"}));
  EXPECT_TRUE(strings("SELECT noteId FROM note_pin").empty());
  EXPECT_EQ(strings("SELECT noteType FROM note WHERE noteType IS NOT NULL"), std::vector<std::string>{});
  write("m", "Title\n#log #idea");
  EXPECT_EQ(strings("SELECT noteType FROM note WHERE id = 'm'"), std::vector<std::string>{"log"});
}

TEST_F(NoteIndexerTest, LinksHeadingsAndStatistics) {
  write("n", "Title\n## First\n- [ ] open\n- [x] done\n[[Other Note/Part|alias]] [[Plain]]\n```\ncode\n```\n# Second");
  EXPECT_EQ(strings("SELECT ordinal || ':' || targetKey || ':' || targetTitle || ':' || COALESCE(targetHeading, '-') "
                    "|| ':' || COALESCE(alias, '-') FROM wiki_link ORDER BY ordinal"),
            (std::vector<std::string>{"0:other note:Other Note:Part:alias", "1:plain:Plain:-:-"}));
  EXPECT_EQ(strings("SELECT ordinal || ':' || level || ':' || text || ':' || line FROM heading ORDER BY ordinal"),
            (std::vector<std::string>{"0:2:First:2", "1:1:Second:9"}));
  EXPECT_EQ(strings("SELECT openTodos || doneTodos || hasCode || hasImages || hasFiles || isEmpty FROM note_stats"),
            std::vector<std::string>{"111000"});
}

TEST_F(NoteIndexerTest, AttachmentRowsFollowTheLinksAndKeepTheirIdentity) {
  write("n", "Title\n![](Photo.PNG) ![](photo.png) [doc](Report.pdf) <!-- {} -->");
  auto rows = [&] {
    return strings(
        "SELECT filenameKey || ':' || filename || ':' || (deletedAt IS NULL) || ':' || ocrState "
        "FROM attachment ORDER BY filenameKey");
  };
  EXPECT_EQ(rows(), (std::vector<std::string>{"photo.png:Photo.PNG:1:pending", "report.pdf:Report.pdf:1:pending"}));
  EXPECT_EQ(strings("SELECT attachmentNames || '|' || firstImage || '|' || hasImages || hasFiles FROM note_stats"),
            std::vector<std::string>{"Photo.PNG\nphoto.png\nReport.pdf|Photo.PNG|11"});
  EXPECT_EQ(strings("SELECT attachmentNames FROM note_search_content"),
            std::vector<std::string>{"photo.png photo.png report.pdf"});
  auto photoID = strings("SELECT id FROM attachment WHERE filenameKey = 'photo.png'");

  write("n", "Title\n![](PHOTO.png)");
  EXPECT_EQ(rows(), (std::vector<std::string>{"photo.png:PHOTO.png:1:pending", "report.pdf:Report.pdf:0:pending"}));
  EXPECT_EQ(strings("SELECT id FROM attachment WHERE filenameKey = 'photo.png'"), photoID);

  database.pool()->write([](Database& db) {
    db.execute(
        "UPDATE attachment SET ocrState = 'done', ocrText = 'Quarterly Résumé' WHERE filenameKey = 'report.pdf'");
  });
  write("n", "Title\n![](PHOTO.png) [doc](Report.pdf) <!-- {} -->");
  EXPECT_EQ(rows(), (std::vector<std::string>{"photo.png:PHOTO.png:1:pending", "report.pdf:Report.pdf:1:done"}));
  EXPECT_EQ(strings("SELECT ocrText FROM note_search_content"), std::vector<std::string>{"quarterly resume"});
  EXPECT_EQ(search("@ocr resume"), std::vector<std::string>{"n"});
}

TEST_F(NoteIndexerTest, AnUnchangedNoteDoesNotTouchItsSearchRow) {
  write("n", "Title\nbody #tag");
  database.pool()->write([](Database& db) {
    db.execute("CREATE TEMP TABLE search_updates (noteId TEXT)");
    db.execute(
        "CREATE TEMP TRIGGER count_search_updates AFTER UPDATE ON main.note_search_content BEGIN "
        "INSERT INTO search_updates VALUES (new.noteId); END");
  });
  write("n", "Title\nbody #tag");
  EXPECT_EQ(
      database.pool()->read([](Database& db) { return db.fetchValue<int>("SELECT count(*) FROM search_updates"); }), 0);
  write("n", "Title\nother body #tag");
  EXPECT_EQ(
      database.pool()->read([](Database& db) { return db.fetchValue<int>("SELECT count(*) FROM search_updates"); }), 1);
}

TEST_F(NoteIndexerTest, LockingKeepsTitleTagsAndTypeAndDropsTheRest) {
  std::string text = "Secret plan\nsubtitle line #idea [[Link]]\n# Heading\n![](x.png)";
  write("n", text);
  database.pool()->write([](Database& db) {
    db.execute("UPDATE attachment SET sha256 = 'abc', byteSize = 3, ocrState = 'done', ocrText = 't'");
  });
  write("n", text, /*locked=*/true);
  EXPECT_EQ(strings("SELECT title || '|' || subtitle || '|' || noteType FROM note"),
            std::vector<std::string>{"Secret plan||idea"});
  EXPECT_EQ(strings("SELECT t.pathKey FROM note_tag nt JOIN tag t ON t.id = nt.tagId"),
            std::vector<std::string>{"idea"});
  EXPECT_TRUE(strings("SELECT noteId FROM note_stats").empty());
  EXPECT_TRUE(strings("SELECT noteId FROM heading").empty());
  EXPECT_TRUE(strings("SELECT sourceNoteId FROM wiki_link").empty());
  EXPECT_TRUE(strings("SELECT noteId FROM note_search_content").empty());
  EXPECT_EQ(strings("SELECT ocrState || ':' || (sha256 IS NULL) || (ocrText IS NULL) FROM attachment"),
            std::vector<std::string>{"locked:11"});
  EXPECT_TRUE(search("secret").empty());

  write("n", text, /*locked=*/false);
  EXPECT_EQ(strings("SELECT ocrState FROM attachment"), std::vector<std::string>{"pending"});
  EXPECT_EQ(strings("SELECT subtitle FROM note"), std::vector<std::string>{"subtitle line Link Heading"});
  EXPECT_EQ(search("secret"), std::vector<std::string>{"n"});
  EXPECT_EQ(strings("SELECT text FROM heading"), std::vector<std::string>{"Heading"});
}

TEST_F(NoteIndexerTest, RecognisedTextRefreshesOnlyTheSearchRow) {
  std::string text = "Title\n![](scan.png) ![](Scan.PNG) ![](other.png)";
  write("n", text);
  database.pool()->write([&](Database& db) {
    db.execute("UPDATE attachment SET ocrState = 'done', ocrText = 'Invoice ÄBC' WHERE filenameKey = 'scan.png'");
    db.execute("UPDATE attachment SET ocrState = 'failed', ocrText = 'ignored' WHERE filenameKey = 'other.png'");
    NoteIndexer::refreshOCRText("n", text, db);
  });
  EXPECT_EQ(strings("SELECT ocrText FROM note_search_content"), std::vector<std::string>{"invoice abc"});
  EXPECT_EQ(search("@ocr invoice"), std::vector<std::string>{"n"});
  // A locked note has no search row to refresh.
  write("n", text, /*locked=*/true);
  database.pool()->write([&](Database& db) { NoteIndexer::refreshOCRText("n", text, db); });
  EXPECT_TRUE(strings("SELECT noteId FROM note_search_content").empty());
}

TEST_F(NoteIndexerTest, TagsAndTypeFromAListAlone) {
  write("n", "Title");
  database.pool()->write([](Database& db) { NoteIndexer::writeTagsAndType({"ref", "x/y"}, "n", db); });
  EXPECT_EQ(strings("SELECT noteType FROM note"), std::vector<std::string>{"reference"});
  EXPECT_EQ(strings("SELECT t.pathKey FROM note_tag nt JOIN tag t ON t.id = nt.tagId ORDER BY t.pathKey"),
            (std::vector<std::string>{"ref", "x", "x/y"}));
}

TEST_F(NoteIndexerTest, AMissingNoteFailsAndWritesNothing) {
  EXPECT_EQ(testing::expectError<StoreError>(
                [&] { database.pool()->write([](Database& db) { NoteIndexer::index("ghost", "Title\n#tag", db); }); }),
            StoreError::noteNotFound("ghost"));
  EXPECT_TRUE(strings("SELECT id FROM tag").empty());
  EXPECT_TRUE(strings("SELECT noteId FROM note_search_content").empty());
}

TEST_F(NoteIndexerTest, SearchFindsNotesByWordPhraseTagSpecialAndDate) {
  write("rock", "Rock and Roll\nA café in Berlin #music/jazz");
  write("todo", "Shopping\n- [ ] buy milk #errands\n- [x] bread");
  write("mail", "E-mail etiquette\nWrite a short e-mail; be kind. #work");
  write("cjk", "日本語のノート\n東京 #music");
  database.pool()->write([](Database& db) {
    db.execute("UPDATE note SET modifiedAt = ?, createdAt = ? WHERE id = 'todo'",
               {*parseDatabaseDate("2023-05-02 10:00:00"), *parseDatabaseDate("2023-05-01 10:00:00")});
  });
  struct Case {
    std::string query;
    std::vector<std::string> ids;
  };
  const std::vector<Case> cases = {
      {"roll", {"rock"}},
      {"ROLL", {"rock"}},
      {"cafe", {"rock"}},
      {"Café berlin", {"rock"}},
      {"ro", {"rock"}},                 // two scalars: substring test
      {"É", {"mail", "rock", "todo"}},  // one scalar, folded to "e"
      {"rl", {"rock"}},
      {"mi", {"todo"}},  // in "milk"
      {"\"rock and\"", {"rock"}},
      {"\"and roll\"", {"rock"}},
      {"\"roll and\"", {}},
      {"\"e-mail\"", {"mail"}},
      {"\"東京\"", {"cjk"}},
      {"#music", {"cjk", "rock"}},
      {"#music/jazz", {"rock"}},
      {"!#music", {"cjk"}},
      {"#*/jazz", {"rock"}},
      {"-#music", {"mail", "todo"}},
      {"@todo", {"todo"}},
      {"@task", {"todo"}},
      {"@date(2023-05)", {"todo"}},
      {"@cdate(<2023-05-02)", {"todo"}},
      {"@date(>2023)", {"cjk", "mail", "rock"}},
      {"@title shopping", {"todo"}},
      {"@title milk", {}},
      {"milk or kind", {"mail", "todo"}},
      {"'; DROP TABLE note; --", {}},
      {"\"unbalanced", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(search(c.query), c.ids);
  }
  EXPECT_EQ(values<int>("SELECT count(*) FROM note"), std::vector<int>{4});
}

// Search never fails on user input: any typed text compiles to SQL that runs.
TEST_F(NoteIndexerTest, AnyTypedQueryRunsWithoutASQLError) {
  write("a", "Alpha \"quoted\" text\n#tag/sub [[Link]] - [ ] todo ![](p.png)");
  const std::vector<std::string> pieces = {"a",
                                           "ab",
                                           "abc",
                                           " ",
                                           "\"",
                                           "'",
                                           "#",
                                           "#*/",
                                           "!#",
                                           "-",
                                           "@",
                                           "@today",
                                           "@date(",
                                           ")",
                                           "(",
                                           "or",
                                           "OR",
                                           "and",
                                           "NOT",
                                           "*",
                                           ":",
                                           "^",
                                           "é",
                                           "日本",
                                           "\\",
                                           "%",
                                           "_",
                                           "[",
                                           "]",
                                           "{",
                                           "}",
                                           "@title",
                                           "@ocr",
                                           "@last3days",
                                           "@date(>2024-05)",
                                           "@cdate(<1999)",
                                           "NEAR",
                                           "+",
                                           ";",
                                           "--",
                                           "\n",
                                           "\t"};
  std::mt19937 random(7);
  for (int i = 0; i < 1500; ++i) {
    std::string query;
    int count = 1 + int(random() % 8);
    for (int p = 0; p < count; ++p) query += pieces[random() % pieces.size()];
    SCOPED_TRACE(query);
    EXPECT_NO_THROW((void)search(query));
  }
}

TEST_F(NoteIndexerTest, TheFullQueryReadsIntoListItems) {
  write("a", "Alpha\nfirst line ![](pic.png) #log");
  write("b", "Beta\nsecond line");
  database.pool()->write(
      [](Database& db) { db.execute("UPDATE note SET isPinnedGlobal = 1, captureSource = 'mcp' WHERE id = 'b'"); });
  auto query = SearchCompiler::compile(SearchParser::parse("line", "en_US"),
                                       {SQLFragment("n.isPinnedGlobal"), SQLFragment("n.location = ?", {"notes"})},
                                       NoteSort::titleAscending, std::nullopt, fixedDate(), Calendar::utc(), 10, 0);
  auto items = database.pool()->read([&](Database& db) {
    std::vector<NoteListItem> result;
    db.forEach(query.sql, query.arguments, [&](const Row& row) { result.push_back(NoteListItem::fromRow(row)); });
    return result;
  });
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].id, "b");  // pinned first
  EXPECT_TRUE(items[0].isPinned);
  EXPECT_EQ(items[0].captureSource, CaptureSource::mcp);
  EXPECT_EQ(items[1].title, "Alpha");
  EXPECT_EQ(items[1].subtitle, "first line");
  EXPECT_TRUE(items[1].hasAttachments);
  EXPECT_EQ(items[1].firstImageFilename, "pic.png");
  EXPECT_EQ(items[1].noteType, NoteType::log);
  EXPECT_EQ(items[1].modifiedAt, fixedDate());
  auto plain = items[1].withoutAttachmentPreview();
  EXPECT_FALSE(plain.hasAttachments);
  EXPECT_EQ(plain.firstImageFilename, std::nullopt);
}

}  // namespace
}  // namespace ravo
