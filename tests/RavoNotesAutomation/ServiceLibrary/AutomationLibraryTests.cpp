#include <gtest/gtest.h>

#include <fstream>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/AutomationLibrary.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/LockedNotes/LockedNoteRows.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::expectError;

using ravo::testing::TemporaryDirectory;

class AutomationLibraryTest : public ::testing::Test {
 protected:
  AppPaths production() const { return AppPaths(folder.path() / "production"); }
  std::string libraryFolder() {
    const AppPaths paths(folder.path() / "library");
    std::filesystem::create_directories(paths.root());
    (void)AppDatabase(paths.database());  // creates and migrates
    return paths.root().string();
  }

  TemporaryDirectory folder;
};

TEST_F(AutomationLibraryTest, OpensAnExistingLibraryAndBuildsItsStore) {
  const std::string root = libraryFolder();
  const AutomationLibrary library = AutomationLibrary::open(root, {}, production());
  EXPECT_EQ(library.paths.root(), root);
  ASSERT_TRUE(library.store);
  EXPECT_NO_THROW(library.checkSchema());
  EXPECT_EQ(AutomationLibrary::resolvePaths(std::nullopt, {{"RAVONOTES_DATA_DIR", root}}, production()).root(), root);
}

// A command that only reads opens the library read-only, unless a killed
// process left work that needs the writer: then it finishes that first, as a
// writing command does.
TEST_F(AutomationLibraryTest, OpeningFinishesALockWhoseCleanupWasCutShort) {
  for (const LibraryAccess access : {LibraryAccess::readWrite, LibraryAccess::readOnly}) {
    SCOPED_TRACE(access == LibraryAccess::readOnly ? "read-only" : "read-write");
    TemporaryDirectory libraryParent;
    const AppPaths paths(libraryParent.path() / "library");
    std::filesystem::create_directories(paths.root());
    const std::string root = paths.root().string();
    std::string id;
    {
      AppDatabase database(paths.database());
      NoteStore store(database, std::nullopt, paths);
      id = store.create("Locked\n", std::chrono::system_clock::now()).id;
      const SymmetricKey key = SymmetricKey::generate();
      LockedNoteAccess(store, key,
                       CryptoEnvelope::wrapVaultKey(key, "pw", CryptoEnvelope::minimumIterations, systemRandom()))
          .lock(id);
      // As if the process died after the commit: the marker is back and a
      // plain file is still in the folder.
      database.pool()->write([&](Database& db) { recordPrivacyTransition(id, true, {}, db); });
      std::filesystem::create_directories(paths.attachments() / id);
      std::ofstream(paths.attachments() / id / "photo.png") << "plain";
    }
    const AutomationLibrary library = AutomationLibrary::open(root, {}, production(), access);
    EXPECT_FALSE(std::filesystem::exists(paths.attachments() / id / "photo.png"));
    EXPECT_EQ(library.database.pool()->read(
                  [](Database& db) { return db.fetchValue<std::int64_t>("SELECT count(*) FROM privacy_transition"); }),
              std::optional<std::int64_t>(0));
    EXPECT_FALSE(library.database.pool()->isReadOnly());
    EXPECT_FALSE(library.readOnly);
    // Nothing left over: the next read-only open stays read-only.
    EXPECT_TRUE(AutomationLibrary::open(root, {}, production(), access).database.pool()->isReadOnly() ==
                (access == LibraryAccess::readOnly));
  }
}

TEST_F(AutomationLibraryTest, RefusalsBecomeLibraryUnavailable) {
  const std::filesystem::path empty = folder.path() / "empty";
  std::filesystem::create_directories(empty);
  EXPECT_EQ(expectError<AutomationError>([&] { (void)AutomationLibrary::open(empty.string(), {}, production()); }),
            AutomationError(ErrorCode::libraryUnavailable,
                            "No Ravo Notes library found at " + AppPaths(empty).database().string() + "."));
  const AutomationError relative = expectError<AutomationError>(
      [&] { (void)AutomationLibrary::open(std::string("relative/path"), {}, production()); });
  EXPECT_EQ(relative.code, ErrorCode::libraryUnavailable);
  EXPECT_FALSE(relative.details);
}

TEST_F(AutomationLibraryTest, OlderSchemaIsNotMigrated) {
  const std::string root = libraryFolder();
  {
    AppDatabase database(AppPaths(root).database());
    database.pool()->write([](Database& db) {
      db.execute("DELETE FROM ravo_migration WHERE rowid = (SELECT MAX(rowid) FROM ravo_migration)");
    });
  }
  EXPECT_EQ(expectError<AutomationError>([&] { (void)AutomationLibrary::open(root, {}, production()); }),
            AutomationError(ErrorCode::libraryUnavailable,
                            "The library needs to be updated. Open Ravo Notes once, then try again."));
}

TEST_F(AutomationLibraryTest, SchemaChangedUnderAnOpenLibraryRefusesWrites) {
  const std::string root = libraryFolder();
  const AutomationLibrary library = AutomationLibrary::open(root, {}, production());
  library.database.pool()->write(
      [](Database& db) { db.execute("INSERT INTO ravo_migration (identifier) VALUES ('from a newer build')"); });
  const AutomationError upgraded(ErrorCode::libraryUnavailable,
                                 "The library was upgraded by a newer Ravo Notes; restart the MCP server");
  EXPECT_EQ(expectError<AutomationError>([&] { library.checkSchema(); }), upgraded);
  const WriteGuard guard = AutomationLibrary::schemaGuard();
  EXPECT_EQ(expectError<AutomationError>([&] {
              library.database.pool()->write([&](Database& db) {
                guard(db, WriteStage::begin);
                db.execute("UPDATE setting SET value = value");
              });
            }),
            upgraded);
}

}  // namespace
}  // namespace ravo
