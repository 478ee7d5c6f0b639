#include <sys/stat.h>

#include "LibraryLocationFixture.h"
#include "RavoNotesCore/Library/AppPaths.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using testing::LibraryLocationFixture;
using testing::writeText;

using AppPathsTest = LibraryLocationFixture;

TEST_F(AppPathsTest, LayoutNames) {
  AppPaths paths("/data/Lib/");
  EXPECT_EQ(paths.root(), fs::path("/data/Lib"));
  EXPECT_EQ(paths.database(), fs::path("/data/Lib/Quendrel.sqlite"));
  EXPECT_EQ(paths.attachments(), fs::path("/data/Lib/Attachments"));
  EXPECT_EQ(paths.journal(), fs::path("/data/Lib/Journal"));
  EXPECT_EQ(paths.thumbnails(), fs::path("/data/Lib/Thumbnails"));
  EXPECT_EQ(paths.backups(), fs::path("/data/Lib/Backups"));
  EXPECT_EQ(paths.logs(), fs::path("/data/Lib/Logs"));
  EXPECT_EQ(paths.recordings(), fs::path("/data/Lib/Recordings"));
  EXPECT_EQ(AppPaths::production("/x/share", AppIdentity::production).root(), fs::path("/x/share/Ravo Notes"));
  EXPECT_EQ(AppPaths::production("/x/share/", AppIdentity::dev).root(), fs::path("/x/share/Ravo Notes Dev"));
}

TEST_F(AppPathsTest, LegacySibling) {
  auto legacy = AppPaths::legacyProduction(AppPaths("/x/share/Ravo Notes"));
  ASSERT_TRUE(legacy.has_value());
  EXPECT_EQ(legacy->root(), fs::path("/x/share/Quendrel"));
  EXPECT_TRUE(AppPaths::legacyProduction(AppPaths("/x/share/Ravo Notes/")).has_value());
  for (const char* root : {"/x/share/Ravo Notes Dev", "/x/share/ravo notes", "/x/share/Other", "/x/share/Quendrel"}) {
    SCOPED_TRACE(root);
    EXPECT_FALSE(AppPaths::legacyProduction(AppPaths(root)).has_value());
  }
}

TEST_F(AppPathsTest, UserApplicationSupportFollowsTheDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  std::optional<std::string> restore = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_DATA_HOME", "/some/where/", 1);
  EXPECT_EQ(AppPaths::userApplicationSupport(), fs::path("/some/where"));
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(AppPaths::userApplicationSupport(), AppPaths::userHome() / ".local" / "share");
  if (restore)
    ::setenv("XDG_DATA_HOME", restore->c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
}

TEST_F(AppPathsTest, ComparisonPath) {
  EXPECT_EQ(AppPaths::comparisonPath("/A/Caf\u0065\u0301/"), "/a/caf\u00e9");
  EXPECT_EQ(AppPaths::comparisonPath("/x///"), "/x");
  EXPECT_EQ(AppPaths::comparisonPath("/"), "/");
  EXPECT_EQ(AppPaths::comparisonPath("///"), "/");
}

TEST_F(AppPathsTest, SameDirectory) {
  fs::path library = temporary() / "Library";
  fs::path accented = temporary() / "Caf\u00e9";
  makeFolder(library);
  makeFolder(accented);
  fs::create_directory_symlink(library, temporary() / "Link");
  makeFolder(temporary() / "Upper");
  makeFolder(temporary() / "upper");
  struct Row {
    fs::path a, b;
    bool same;
  };
  const Row rows[] = {
      {library, library.native() + "/", true},
      {library, temporary() / "Other" / ".." / "Library", true},
      {library, temporary() / "Link", true},
      {library, temporary() / "Link" / ".", true},
      // The other spelling does not exist here, so the comparison paths decide.
      {library, temporary() / "LIBRARY", true},
      {accented, temporary() / "Cafe\u0301", true},
      // Both exist on a case-sensitive file system: different files.
      {temporary() / "Upper", temporary() / "upper", false},
      {library, temporary() / "Upper", false},
      {temporary() / "missing", temporary() / "Missing/", true},
      {temporary() / "missing", temporary() / "missing2", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.a.native() + " vs " + row.b.native());
    EXPECT_EQ(AppPaths::isSameDirectory(row.a, row.b), row.same);
    EXPECT_EQ(AppPaths::isSameDirectory(row.b, row.a), row.same);
  }
}

TEST_F(AppPathsTest, FoldersOverlap) {
  fs::path library = support() / "Ravo Notes";
  makeFolder(library / "Attachments");
  makeFolder(support() / "Ravo Notes Dev");
  fs::create_directory_symlink(library / "Attachments", temporary() / "AttachmentsLink");
  struct Row {
    fs::path a, b;
    bool overlap;
  };
  const Row rows[] = {
      {library / "Attachments", library, true},
      {support(), library, true},
      {temporary() / "AttachmentsLink", library, true},
      {support() / "Ravo Notes Dev", library, false},
      {support() / "Ravo Notes Dev" / "x", library, false},
      {support() / "RAVO NOTES" / "sub", library, true},
      {"/", library, true},
      {temporary() / "Elsewhere", library, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.a.native() + " vs " + row.b.native());
    EXPECT_EQ(AppPaths::foldersOverlap(row.a, row.b), row.overlap);
    EXPECT_EQ(AppPaths::foldersOverlap(row.b, row.a), row.overlap);
  }
}

TEST_F(AppPathsTest, IsRealLibraryIncludesTheLegacySiblingButNoNesting) {
  makeFolder(productionLibrary().root() / "Attachments");
  makeFolder(legacyFolder());
  EXPECT_TRUE(AppPaths::isRealLibrary(productionLibrary().root(), productionLibrary()));
  EXPECT_TRUE(AppPaths::isRealLibrary(legacyFolder(), productionLibrary()));
  EXPECT_FALSE(AppPaths::isRealLibrary(productionLibrary().root() / "Attachments", productionLibrary()));
  EXPECT_FALSE(AppPaths::isRealLibrary(legacyFolder(), devLibrary()));
}

TEST_F(AppPathsTest, CreateDirectoriesMakesAMissingLibrary) {
  AppPaths paths(temporary() / "deep" / "New Library");
  paths.createDirectories();
  for (const fs::path& folder :
       {paths.attachments(), paths.journal(), paths.backups(), paths.logs(), paths.recordings()}) {
    SCOPED_TRACE(folder.native());
    EXPECT_TRUE(fs::is_directory(folder));
  }
  EXPECT_FALSE(fs::exists(paths.thumbnails()));
  EXPECT_FALSE(fs::exists(paths.database()));
  struct stat info {};
  ASSERT_EQ(::stat(paths.root().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  paths.createDirectories();  // existing folders are fine
}

TEST_F(AppPathsTest, CreateDirectoriesStopsAtTheFirstFailure) {
  AppPaths paths(temporary() / "Library");
  makeFolder(paths.root());
  writeText(paths.journal(), "not a folder");
  EXPECT_THROW(paths.createDirectories(), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory(paths.attachments()));
  EXPECT_FALSE(fs::exists(paths.backups()));
}

TEST_F(AppPathsTest, PendingJournal) {
  AppPaths paths(temporary() / "Library");
  const std::string id = "0190a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  EXPECT_THROW((void)paths.hasPendingJournal(id), fs::filesystem_error);  // no journal folder
  makeFolder(paths.journal());
  EXPECT_FALSE(paths.hasPendingJournal(id));
  writeText(paths.journal() / (id + ".jsonl"), "");
  EXPECT_FALSE(paths.hasPendingJournal(id));
  writeText(paths.journal() / ("other" + id + ".jsonl.unreplayed-1"), "x");
  EXPECT_FALSE(paths.hasPendingJournal(id));
  writeText(paths.journal() / (id + ".jsonl.unreplayed-20250101"), "");
  EXPECT_TRUE(paths.hasPendingJournal(id));
  fs::remove(paths.journal() / (id + ".jsonl.unreplayed-20250101"));
  writeText(paths.journal() / (id + ".jsonl"), "{\"edit\":1}\n");
  EXPECT_TRUE(paths.hasPendingJournal(id));
  EXPECT_FALSE(paths.hasPendingJournal("../Journal/" + id));
}

}  // namespace
}  // namespace ravo
