// The write path against the library's real note store.
#include <gtest/gtest.h>

#include "RavoNotesAutomation/Engine/ContentHash.h"
#include "RavoNotesAutomation/Service/AutomationLibrary.h"
#include "RavoNotesAutomation/Service/NoteMetadataWrites.h"
#include "RavoNotesAutomation/Service/NoteTextWrites.h"
#include "RavoNotesAutomation/Service/StoreNoteWriter.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/Record.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Text/TextKeys.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::expectError;

class StoreWritePathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const AppPaths paths(folder.path() / "library");
    std::filesystem::create_directories(paths.root());
    (void)AppDatabase(paths.database());
    library = AutomationLibrary::open(paths.root().string(), {}, AppPaths(folder.path() / "production"));
  }
  Note create(const std::string& id, const std::string& text) {
    Note note;
    note.id = id;
    note.text = text;
    note.title = text.substr(0, text.find('\n'));
    note.titleKey = TitleKey::make(note.title);
    note.createdAt = note.modifiedAt = std::chrono::system_clock::now();
    library->database.pool()->write([&](Database& db) { records::insert(db, note); });
    return note;
  }
  // Changes the note as another writer would, through the library's store.
  void changeElsewhere(const std::string& id, const std::string& text) {
    const auto revision = library->database.pool()->read(
        [&](Database& db) { return *db.fetchValue<std::int64_t>("SELECT revision FROM note WHERE id = ?", {id}); });
    (void)library->store->updateText({id, text, revision, std::chrono::system_clock::now(), false}, nullptr);
  }
  AutomationService service() {
    return AutomationService(library->database, library->store,
                             AutomationContext::isolated(std::chrono::system_clock::now()), NoteScope::unrestricted(),
                             nullptr);
  }
  std::string textOf(const std::string& id) {
    return library->database.pool()->read(
        [&](Database& db) { return *db.fetchValue<std::string>("SELECT text FROM note WHERE id = ?", {id}); });
  }

  testing::TemporaryDirectory folder;
  std::optional<AutomationLibrary> library;
};

TEST_F(StoreWritePathTest, OverwriteWithAStaleHashWritesNothing) {
  const Note note = create("n1", "Title\nfirst\n");
  const std::string readHash = contentHash(note.text);
  changeElsewhere(note.id, "Title\nchanged elsewhere\n");
  auto svc = service();
  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)overwriteText(svc, NoteSelector::byId(note.id), std::nullopt, readHash, "Title\nmine\n",
                                  AttachmentRemovalPolicy::forceFlag(false), false);
            }).code,
            ErrorCode::staleHash);
  EXPECT_EQ(textOf(note.id), "Title\nchanged elsewhere\n");
  (void)overwriteText(svc, NoteSelector::byId(note.id), std::nullopt, contentHash("Title\nchanged elsewhere\n"),
                      "Title\nmine\n", AttachmentRemovalPolicy::forceFlag(false), false);
  EXPECT_EQ(textOf(note.id), "Title\nmine\n");
}

TEST_F(StoreWritePathTest, AnAppendAfterAnotherWriterAddsToItsText) {
  const Note note = create("n1", "Title\nbody\n");
  auto svc = service();
  svc.beforeCommit = [&](int) { changeElsewhere(note.id, "Title\nother\n"); };
  (void)appendText(svc, NoteSelector::byId(note.id), std::nullopt, "mine", InsertPosition::end, TagPosition::bottom,
                   false);
  EXPECT_EQ(textOf(note.id), "Title\nother\nmine\n");
}

TEST_F(StoreWritePathTest, WritesStopOnceTheSchemaChanged) {
  const Note note = create("n1", "Title\n");
  library->database.pool()->write(
      [](Database& db) { db.execute("INSERT INTO ravo_migration (identifier) VALUES ('from a newer build')"); });
  auto svc = service();
  EXPECT_EQ(expectError<AutomationError>([&] {
              (void)appendText(svc, NoteSelector::byId(note.id), std::nullopt, "x", InsertPosition::end,
                               TagPosition::bottom, false);
            }),
            AutomationError(ErrorCode::libraryUnavailable,
                            "The library was upgraded by a newer Ravo Notes; restart the MCP server"));
  EXPECT_EQ(textOf(note.id), "Title\n");
}

TEST_F(StoreWritePathTest, TagRenamesAndDeletionsThroughTheStore) {
  const Note note = library->store->create("Title\n#work\n", std::chrono::system_clock::now(), std::nullopt, nullptr);
  auto svc = service();
  EXPECT_EQ(renameTag(svc, *library->store, "work", "job", false), 1);
  EXPECT_NE(textOf(note.id).find("#job"), std::string::npos);
  EXPECT_EQ(deleteTag(svc, *library->store, "job"), 1);
  EXPECT_EQ(textOf(note.id).find("#job"), std::string::npos);
  EXPECT_EQ(deleteTag(svc, *library->store, "job"), 0);
}

TEST(StoreErrorMappingTest, Table) {
  EXPECT_EQ(fromStoreError(StoreError::noteNotTagged("n", "work")),
            AutomationError(ErrorCode::tagNotFound, "Note is not tagged #work"));
  EXPECT_EQ(fromStoreError(StoreError::tagNotRoot("a/b")),
            AutomationError(ErrorCode::usage, "Only root tags can be pinned in the sidebar: a/b"));
  EXPECT_EQ(fromStoreError(StoreError::reservedTagName("idea")),
            AutomationError(ErrorCode::usage, "#idea is a reserved tag name"));
  EXPECT_EQ(fromStoreError(StoreError::revisionConflict(3)),
            AutomationError(ErrorCode::busy, "The note kept changing; try again"));
}

}  // namespace
}  // namespace ravo
