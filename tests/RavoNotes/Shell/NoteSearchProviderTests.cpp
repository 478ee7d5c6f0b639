#include <gtest/gtest.h>

#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotes/Shell/NoteSearchProvider.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Clock.h"
#include "ShellEnvironment.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::app {
namespace {

class NoteSearchProviderTest : public ::testing::Test {
 protected:
  std::shared_ptr<AppEnvironment> makeEnvironment() { return shell_.makeEnvironment(); }
  testing::ShellEnvironment shell_{"test.searchprovider"};
  const testing::TemporaryDirectory& folder_ = shell_.folder_;
};

TEST_F(NoteSearchProviderTest, IdentifiersNameANoteOfThisLibraryOnly) {
  const AppPaths paths(folder_ / "Library");
  const AppPaths other(folder_ / "Other");
  const std::string id = "0190F3A2-7B1C-7D4E-8F00-123456789ABC";
  const std::string identifier = NoteSearchProvider::identifier(id, paths);
  EXPECT_EQ(identifier, "ravonotes.spotlight." + NoteSearchProvider::libraryID(paths) + "." + id);
  EXPECT_EQ(NoteSearchProvider::libraryID(paths).size(), 64u);
  EXPECT_EQ(NoteSearchProvider::libraryID(AppPaths(folder_ / "x" / ".." / "Library")),
            NoteSearchProvider::libraryID(paths));
  EXPECT_EQ(NoteSearchProvider::noteID(identifier, paths), id);
  EXPECT_EQ(NoteSearchProvider::noteID(identifier, other), std::nullopt);
  EXPECT_EQ(NoteSearchProvider::noteID(NoteSearchProvider::identifier("../etc", paths), paths), std::nullopt);
  EXPECT_EQ(NoteSearchProvider::noteID("ravonotes.spotlight.", paths), std::nullopt);
}

TEST_F(NoteSearchProviderTest, AnswersNothingWhileTheApplicationLockIsOn) {
  auto environment = makeEnvironment();
  const Note note = environment->store().create("Garden plans\nTomatoes", systemClock().now());
  {
    const NoteSearchProvider provider(environment);
    const std::vector<std::string> found = provider.results({"garden"});
    ASSERT_EQ(found, std::vector<std::string>{NoteSearchProvider::identifier(note.id, environment->paths())});
    EXPECT_EQ(provider.metas(found).front().name, "Garden plans");
    EXPECT_EQ(provider.noteToOpen(found.front()), note.id);
    EXPECT_TRUE(provider.results({" "}).empty());
  }
  Settings(environment->database()).setAppLockEnabled(true);
  environment.reset();
  auto locked = makeEnvironment();
  const NoteSearchProvider provider(locked);
  EXPECT_TRUE(provider.results({"garden"}).empty());
  EXPECT_TRUE(provider.metas({NoteSearchProvider::identifier(note.id, locked->paths())}).empty());
  EXPECT_FALSE(provider.noteToOpen(NoteSearchProvider::identifier(note.id, locked->paths())));
}

}  // namespace
}  // namespace ravo::app
