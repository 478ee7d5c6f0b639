// Tools whose work is a store operation of its own (tags of one note and the
// note's location), against an in-memory library with the real note store.
#include <gtest/gtest.h>

#include "RavoNotesAutomation/AppSocket/AppOpen.h"
#include "RavoNotesAutomation/AppSocket/AppSocket.h"
#include "RavoNotesAutomation/MCP/MCPTools.h"
#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/FakeAppHandler.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/TestNetwork.h"

namespace ravo {
namespace {

class MCPToolsStoreTest : public ::testing::Test {
 protected:
  MCPTools tools() {
    auto opened = std::make_shared<const AutomationLibrary>(AutomationLibrary{paths, database, writer});
    AutomationContext context = AutomationContext::isolated(std::chrono::system_clock::now());
    context.fetcher = fetcher;
    return MCPTools([opened] { return opened; }, context, scope);
  }
  std::string call(const std::string& name, std::string_view arguments) {
    auto handler = tools();
    try {
      return handler.callTool(name, JSONValue::parse(arguments)).text(true);
    } catch (const AutomationError& error) {
      return "error " + std::string(rawValue(error.code)) + ": " + error.message;
    }
  }
  std::string textOf(const std::string& id) {
    return database.pool()->read(
        [&](Database& db) { return *db.fetchValue<std::string>("SELECT text FROM note WHERE id = ?", {id}); });
  }

  ravo::testing::TemporaryDirectory folder;
  AppPaths paths{folder.path()};
  AppDatabase database = AppDatabase::inMemory();
  std::shared_ptr<const NoteStore> store = std::make_shared<const NoteStore>(NoteStore(database, std::nullopt, paths));
  std::shared_ptr<NoteWriter> writer = std::make_shared<StoreNoteWriter>(store);
  std::shared_ptr<URLFetcher> fetcher;
  NoteScope scope;
};

TEST_F(MCPToolsStoreTest, TagsOfOneNoteKeepTheModificationDate) {
  const Note note = store->create("Groceries\nmilk\n", std::chrono::system_clock::now() - std::chrono::hours(24));
  const std::string added = call("add_tags", R"({"id":")" + note.id + R"(","tags":["#home/kitchen"]})");
  EXPECT_EQ(added, R"({"length":29,"tags":["home","home/kitchen"]})");  // no "modified"
  EXPECT_NE(textOf(note.id).find("#home/kitchen"), std::string::npos);
  EXPECT_EQ(call("add_tags", R"({"id":")" + note.id + R"(","tags":["home/kitchen"]})"), "{}");
  EXPECT_EQ(call("remove_tags", R"({"id":")" + note.id + R"(","tags":["home/kitchen"]})"),
            R"({"length":15,"tags":[]})");
  EXPECT_EQ(textOf(note.id).find("#home/kitchen"), std::string::npos);
}

TEST_F(MCPToolsStoreTest, MovesBetweenLocations) {
  const Note note = store->create("Old plan\n", std::chrono::system_clock::now());
  const std::string byId = R"({"id":")" + note.id + R"("})";
  EXPECT_EQ(call("trash_note", byId), R"({"location":"trash"})");
  EXPECT_EQ(call("trash_note", byId), "{}");
  EXPECT_EQ(call("restore_note", R"({"title":"Old plan"})").rfind("error note_not_found: ", 0), 0u);
  EXPECT_EQ(call("restore_note", byId), R"({"location":"notes"})");
  EXPECT_EQ(call("archive_note", byId), R"({"location":"archive"})");
}

TEST_F(MCPToolsStoreTest, AStoreRefusalInsideATagOrMoveWriteIsTheToolsError) {
  const Note note = store->create("Draft\n", std::chrono::system_clock::now());
  // Another writer locks the note between the tool's checks and its write.
  writer = std::make_shared<StoreNoteWriter>(
      std::make_shared<const NoteStore>(store->guarded([&](Database&, WriteStage stage) {
        if (stage == WriteStage::begin) throw StoreError::noteLocked(note.id);
      })));
  const std::string locked = "error note_locked: Note is locked: " + note.id;
  EXPECT_EQ(call("add_tags", R"({"id":")" + note.id + R"(","tags":["work"]})"), locked);
  EXPECT_EQ(call("trash_note", R"({"id":")" + note.id + R"("})"), locked);
  EXPECT_EQ(textOf(note.id), "Draft\n");
}

TEST_F(MCPToolsStoreTest, AttachmentsAndTheApplication) {
  const Note note = store->create("Trip\n", std::chrono::system_clock::now());
  const std::string byId = R"({"id":")" + note.id + R"("})";
  EXPECT_EQ(call("list_attachments", byId), R"({"attachments":[]})");
  EXPECT_EQ(call("delete_attachment", R"({"id":")" + note.id + R"(","filename":"photo.jpg"})"),
            "error attachment_not_found: Attachment not found: photo.jpg");
  EXPECT_EQ(call("app_get_selection", "{}"), "{}");
  EXPECT_EQ(call("app_open_note", byId), "error app_unavailable: Ravo Notes is not running with this library");
}

TEST_F(MCPToolsStoreTest, TheApplicationsSelectionStaysInScopeAndOutOfLockedNotes) {
  const Note shown = store->create("Trip\nPack the bags\n#trip\n", std::chrono::system_clock::now());
  const Note locked = store->create("Secret\ncode\n#trip\n", std::chrono::system_clock::now());
  const Note outside = store->create("Taxes\nreceipts\n", std::chrono::system_clock::now());
  database.pool()->write([&](Database& db) { db.execute("UPDATE note SET isLocked = 1 WHERE id = ?", {locked.id}); });
  scope = NoteScope{{"trip"}, {"trip"}, {}, {}};

  auto handler = std::make_shared<ravo::testing::FakeAppHandler>();
  const AutomationContext context = AutomationContext::isolated({});
  AppSocketServer application(
      AppSocketServer::defaults(AppSocket::socketPath(paths, socketsFolder(context)), socketsFolder(context), handler));
  application.start();

  const auto members = [&](const std::string& answer) {
    std::vector<std::string> names;
    const JSONValue parsed = JSONValue::parse(answer);
    for (const auto& member : *parsed.objectValue()) names.push_back(member.first);
    return names;
  };
  const struct {
    SelectionResult selection;
    std::vector<std::string> members;
  } rows[] = {
      {{shown.id, 5, 4, "Pack"}, {"content", "metadata", "selection"}},
      {{shown.id, 5, 0, std::nullopt}, {"content", "metadata"}},  // a caret is no selection
      {{locked.id, 7, 3, "cod"}, {"metadata"}},
      {{outside.id, 0, 5, "Taxes"}, {}},
      {{std::nullopt, std::nullopt, std::nullopt, std::nullopt}, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.selection.noteId.value_or("(none)"));
    handler->setSelection(row.selection);
    const std::string answer = call("app_get_selection", R"({"includeContent":true})");
    EXPECT_EQ(members(answer), row.members) << answer;
    EXPECT_EQ(answer.find("cod"), std::string::npos);  // nothing of the locked text
  }

  EXPECT_EQ(call("app_open_note", R"({"id":")" + outside.id + R"("})").rfind("error out_of_scope", 0), 0u);
  EXPECT_EQ(call("app_open_note", R"({"title":"trip","selectionLength":5,"float":true})"), "{}");
  const auto requests = handler->requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back(), (AppSocketRequest{2, "open",
                                               OpenParams{shown.id, std::nullopt, false, false, true, std::nullopt,
                                                          std::nullopt, std::nullopt}}));
}

TEST_F(MCPToolsStoreTest, AttachmentsFromURLsStayInScopeAndOffPrivateAddresses) {
  ravo::testing::TestNetwork network;
  fetcher = network.fetcher();
  scope = NoteScope{{"trip"}, {"trip"}, {}, {}};
  const Note inside = store->create("Lisbon\n#trip\n", std::chrono::system_clock::now());
  const Note outside = store->create("Taxes\n", std::chrono::system_clock::now());
  const auto arguments = [](const Note& note, const std::string& url) {
    return R"({"id":")" + note.id + R"(","url":")" + url + R"("})";
  };

  EXPECT_EQ(call("add_attachment_from_url", arguments(inside, "https://127.0.0.2/x")),
            "error invalid_url: Refusing to fetch a local or private network address");
  EXPECT_EQ(call("add_attachment_from_url", arguments(inside, "http://files.example/photo.png")),
            "error usage: Only https:// URLs are supported");
  EXPECT_EQ(call("add_attachment_from_url", arguments(outside, "https://files.example/photo.png"))
                .rfind("error out_of_scope: ", 0),
            0u);
  EXPECT_EQ(network.connections(), 0);

  const std::string added = call("add_attachment_from_url", arguments(inside, "https://files.example/photo.png"));
  EXPECT_NE(added.find(R"("attachments":["photo.png"])"), std::string::npos) << added;
  EXPECT_NE(textOf(inside.id).find("photo.png"), std::string::npos);
  EXPECT_EQ(call("list_attachments", R"({"id":")" + inside.id + R"("})"),
            R"({"attachments":[{"filename":"photo.png","size":7}]})");
}

}  // namespace
}  // namespace ravo
