// The tools against an in-memory library, through the same entry the server
// calls, with their results as the client sees them (compact, sorted JSON).
#include <gtest/gtest.h>

#include "RavoNotesAutomation/MCP/MCPTools.h"
#include "RavoNotesAutomation/ServiceLibrary/LibraryFixture.h"
#include "RavoNotesAutomation/ServiceLibrary/TestNoteWriter.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::LibraryFixture;
using testing::TestNoteWriter;

class MCPToolsLibraryTest : public ::testing::Test {
 protected:
  MCPTools tools(NoteScope scope = NoteScope::unrestricted()) {
    auto opened = std::make_shared<const AutomationLibrary>(AutomationLibrary{
        AppPaths(folder.path()), library.database, std::make_shared<TestNoteWriter>(library.database)});
    return MCPTools(
        [this, opened] {
          ++opens;
          return opened;
        },
        AutomationContext::isolated(testing::at(5000)), std::move(scope));
  }

  // The result as sorted JSON text, or "error <code>: <message>".
  std::string call(MCPTools& handler, const std::string& name, std::string_view arguments) {
    try {
      return handler.callTool(name, JSONValue::parse(arguments)).text(true);
    } catch (const AutomationError& error) {
      return "error " + std::string(rawValue(error.code)) + ": " + error.message;
    }
  }
  std::string call(const std::string& name, std::string_view arguments) {
    auto handler = tools();
    return call(handler, name, arguments);
  }
  JSONValue result(const std::string& name, std::string_view arguments) {
    auto handler = tools();
    return handler.callTool(name, JSONValue::parse(arguments));
  }
  std::string textOf(const std::string& id) {
    return library.read(
        [&](Database& db) { return *db.fetchValue<std::string>("SELECT text FROM note WHERE id = ?", {id}); });
  }

  ravo::testing::TemporaryDirectory folder;
  LibraryFixture library;
  int opens = 0;
};

TEST_F(MCPToolsLibraryTest, ListNotesPagesAndCounts) {
  library.addNote("a", "Alpha\n", 1000);
  library.addNote("b", "Beta\n", 3000);
  library.addNote("c", "Gamma\n", 2000);
  library.execute("UPDATE note SET isPinnedGlobal = 1 WHERE id = 'a'");

  const auto ids = [](const JSONValue& list) {
    std::string joined;
    for (const auto& entry : *list.member("metadata")->arrayValue()) joined += *entry.member("id")->stringValue();
    return joined;
  };
  const JSONValue all = result("list_notes", "{}");
  EXPECT_EQ(ids(all), "abc");  // pinned first, then the most recently modified
  EXPECT_EQ(all.member("total")->intValue(), 3);
  EXPECT_EQ(call("list_notes", R"({"limit":0})"), R"({"metadata":[],"total":3})");
  EXPECT_EQ(ids(result("list_notes", R"({"limit":1,"offset":1})")), "b");
  EXPECT_EQ(ids(result("list_notes", R"({"sort":"title:asc"})")), "abc");
  EXPECT_EQ(ids(result("list_notes", R"({"sort":"modified:asc"})")), "acb");

  const JSONValue first = all.member("metadata")->arrayValue()->front();
  EXPECT_EQ(first.keys(), (std::vector<std::string>{"attachments", "created", "done", "id", "length", "location",
                                                    "locked", "modified", "pins", "tags", "title", "todos"}));
  EXPECT_EQ(first.member("pins")->text(true), R"(["global"])");
}

TEST_F(MCPToolsLibraryTest, LockedNotesStayOutOfContentButCount) {
  library.addNote("open", "Open\ntext\n", 1000);
  library.addNote("shut", "Shut\nsecret\n", 2000);
  library.execute("UPDATE note SET isLocked = 1 WHERE id = 'shut'");

  const JSONValue withContent = result("list_notes", R"({"includeContent":true})");
  EXPECT_EQ(withContent.member("total")->intValue(), 2);
  ASSERT_EQ(withContent.member("notes")->arrayValue()->size(), 1u);
  EXPECT_EQ(withContent.member("notes")->arrayValue()->front().member("content")->stringValue(), "Open\ntext\n");

  EXPECT_EQ(call("get_note", R"({"id":"shut","includeContent":true})"), "error note_locked: Note is locked: shut");
  EXPECT_EQ(result("get_note", R"({"id":"shut"})").member("content"), nullptr);
  EXPECT_EQ(call("read_note_outline", R"({"id":"shut"})"), "error note_locked: Note is locked: shut");
  EXPECT_EQ(call("read_note_content", R"({"id":"shut","offset":0})"), "error note_locked: Note is locked: shut");
}

TEST_F(MCPToolsLibraryTest, ANoteLockedUnderTheNotesKeyIsRefusedAndNeverFoundByItsWords) {
  library.addNote("open", "Open\ntext\n", 1000);
  library.addNote("shut", "Shut\nplatypusquince\n", 2000);
  const SymmetricKey key = SymmetricKey::generate();
  LockedNoteAccess(NoteStore(library.database, std::nullopt, AppPaths(folder.path())), key,
                   CryptoEnvelope::wrapVaultKey(key, "pw", CryptoEnvelope::minimumIterations, systemRandom()))
      .lock("shut");

  EXPECT_EQ(result("search_notes", R"({"query":"platypusquince"})").member("total")->intValue(), 0);
  EXPECT_EQ(result("search_notes", R"({"query":"@locked"})").member("total")->intValue(), 1);
  EXPECT_EQ(call("get_note", R"({"id":"shut","includeContent":true})"), "error note_locked: Note is locked: shut");
  EXPECT_EQ(call("read_note_content", R"({"id":"shut"})"), "error note_locked: Note is locked: shut");
  EXPECT_EQ(call("append_to_note", R"({"id":"shut","content":"more"})"), "error note_locked: Note is locked: shut");
  EXPECT_EQ(textOf("shut"), "");
}

TEST_F(MCPToolsLibraryTest, GetNoteByIdOrTitleAndMissingNotes) {
  library.addNote("n1", "Shopping\nmilk\n");
  EXPECT_EQ(result("get_note", R"({"title":"shopping","includeContent":true})").member("content")->stringValue(),
            "Shopping\nmilk\n");
  EXPECT_EQ(call("get_note", R"({"id":"nope"})"), "error note_not_found: Note not found: nope");
  EXPECT_EQ(call("get_note", R"({"title":"Nope"})"),
            "error note_not_found: No active note has the title Nope. Trashed and archived notes can only be named by "
            "ID.");
}

TEST_F(MCPToolsLibraryTest, ReadWithHashThenOverwriteOnceAndRefuseTheStaleHash) {
  library.addNote("n1", "# Plan\nfirst\n## Steps\none\n");
  const JSONValue read = result("read_note_content", R"({"id":"n1"})");
  const std::string hash(*read.member("hash")->stringValue());
  EXPECT_EQ(hash.size(), 7u);
  EXPECT_EQ(read.member("content")->stringValue(), "# Plan\nfirst\n## Steps\none\n");

  const std::string overwrite = R"({"id":"n1","content":"# Plan\nsecond\n","baseHash":")" + hash + R"( \n"})";
  const JSONValue written = result("overwrite_note", overwrite);
  EXPECT_EQ(textOf("n1"), "# Plan\nsecond\n");
  EXPECT_NE(written.member("changedMetadata")->member("length"), nullptr);

  const std::string stale =
      call("overwrite_note", R"({"id":"n1","content":"# Plan\nthird\n","baseHash":")" + hash + "\"}");
  EXPECT_EQ(stale, "error stale_hash: The note changed since it was read. Re-read it and retry.");
  EXPECT_EQ(textOf("n1"), "# Plan\nsecond\n");
}

TEST_F(MCPToolsLibraryTest, SectionsReadAndWrittenByAddress) {
  library.addNote("n1", "# Guide\nintro\n## Usage\nrun it\n## Notes\nmore\n");
  const JSONValue section = result("read_note_content", R"({"id":"n1","address":"# Guide\n## Usage"})");
  EXPECT_EQ(section.member("content")->stringValue(), "## Usage\nrun it\n");
  EXPECT_EQ(section.member("section")->text(true), R"({"address":"## Usage","length":16,"offset":14})");

  EXPECT_EQ(call("read_note_content", R"({"id":"n1","offset":2,"limit":5})"), R"({"content":"Guide"})");
  EXPECT_EQ(call("read_note_content", R"({"id":"n1","offset":999})"), R"({"content":""})");

  const JSONValue outline = result("read_note_outline", R"({"id":"n1"})");
  EXPECT_GE(outline.member("outline")->arrayValue()->size(), 3u);

  const JSONValue appended = result("append_to_note", R"({"id":"n1","address":"## Usage","content":"then check it"})");
  EXPECT_EQ(textOf("n1"), "# Guide\nintro\n## Usage\nrun it\nthen check it\n## Notes\nmore\n");
  EXPECT_EQ(appended.member("section")->member("address")->stringValue(), "## Usage");

  const JSONValue edited =
      result("edit_note", R"({"id":"n1","edits":[{"find":"more","replace":"less"},{"find":"intro","delete":true}]})");
  EXPECT_EQ(edited.member("ops")->arrayValue()->size(), 2u);
  EXPECT_EQ(edited.member("ops")->arrayValue()->front().member("index")->intValue(), 0);
  EXPECT_EQ(call("edit_note", R"({"id":"n1","edits":[{"find":"absent","delete":true}]})"),
            "error not_found: No match for 1 of 1 edits; nothing was written.");
}

TEST_F(MCPToolsLibraryTest, SearchInNoteGivesOneLineSnippetsAndSections) {
  library.addNote("n1", "# Trip\nPack the\tTent\n## Gear\ntent pegs\n");
  const JSONValue found = result("search_in_note", R"({"id":"n1","string":"TENT","context":5})");
  const auto& matches = *found.member("matches")->arrayValue();
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].member("source")->stringValue(), "body");
  EXPECT_NE(matches[0].member("snippet")->stringValue()->find("\\t"), std::string_view::npos);
  EXPECT_EQ(matches[1].member("section")->member("address")->stringValue(), "## Gear");
  EXPECT_EQ(call("search_in_note", R"({"id":"n1","string":"tent","limit":0})"), R"({"matches":[]})");
  EXPECT_EQ(result("search_in_note", R"({"id":"n1","string":"tent","address":"## Gear"})")
                .member("matches")
                ->arrayValue()
                ->size(),
            1u);
}

TEST_F(MCPToolsLibraryTest, TagsAndPinsOfTheLibraryAndOfOneNote) {
  library.addNote("w", "Work note\n#work/projects\n");
  library.addNote("h", "Home note\n#home\n");
  library.execute("UPDATE note SET isPinnedGlobal = 1 WHERE id = 'h'");
  EXPECT_EQ(call("list_tags", "{}"), R"({"tags":["home","work","work/projects"]})");
  EXPECT_EQ(call("list_tags", R"({"id":"w"})"), R"({"tags":["work","work/projects"]})");
  EXPECT_EQ(call("list_pins", "{}"), R"({"pins":["global"]})");

  EXPECT_EQ(call("add_pins", R"({"id":"w","targets":["#work"]})"), R"({"pins":["work"]})");
  EXPECT_EQ(call("add_pins", R"({"id":"w","targets":["#work"]})"), "{}");
  EXPECT_EQ(call("list_pins", "{}"), R"({"pins":["global","work"]})");
  EXPECT_EQ(call("list_pins", R"({"id":"w"})"), R"({"pins":["work"]})");
  EXPECT_EQ(call("rename_tag", R"({"old":"nosuch","new":"other"})"), R"({"notesUpdated":0})");
}

TEST_F(MCPToolsLibraryTest, ScopeHidesNotesOutsideIt) {
  library.addNote("in", "Inside\n#work\n");
  library.addNote("out", "Outside\n#home\n");
  NoteScope scope;
  scope.onlyNames = {"work"};
  scope.onlyKeys = {"work"};
  auto scoped = tools(scope);
  EXPECT_EQ(JSONValue::parse(call(scoped, "list_notes", "{}")).member("total")->intValue(), 1);
  EXPECT_EQ(call(scoped, "get_note", R"({"id":"out"})"),
            "error out_of_scope: Note is outside this server's scope: out");
  EXPECT_EQ(call(scoped, "read_note_content", R"({"id":"out"})"),
            "error out_of_scope: Note is outside this server's scope: out");
  EXPECT_EQ(call(scoped, "get_note", R"({"title":"Outside"})").rfind("error", 0), 0u);
  EXPECT_EQ(call(scoped, "list_tags", "{}"), R"({"tags":["work"]})");
  EXPECT_EQ(call(scoped, "overwrite_note", R"({"id":"out","content":"x","baseHash":"0000000"})"),
            "error out_of_scope: Note is outside this server's scope: out");
  EXPECT_EQ(textOf("out"), "Outside\n#home\n");
}

TEST_F(MCPToolsLibraryTest, BadArgumentsNeverOpenTheLibraryAndCallsReuseIt) {
  library.addNote("n1", "Note\n");
  auto handler = tools();
  EXPECT_EQ(call(handler, "get_note", R"({"id":"n1","title":"Note"})"),
            "error usage: Provide note ID or title, not both");
  EXPECT_EQ(opens, 0);
  EXPECT_EQ(call(handler, "get_note", R"({"id":"n1","unread":1})").rfind("{\"metadata\"", 0), 0u);
  (void)call(handler, "list_notes", "{}");
  EXPECT_EQ(opens, 2);  // the provider hands out its cached library each time
}

}  // namespace
}  // namespace ravo
