#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "RavoNotesCore/TemporaryFiles/TemporaryRoot.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;
using testing::writeText;

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode & 07777;
}

void makeOld(const fs::path& path) {
  const timespec times[2] = {{1'000'000, 0}, {1'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST(TemporaryRootTest, IsMadePrivateAndRefusedWhenNot) {
  TemporaryDirectory dir;
  const TemporaryRoot made(dir / "cache" / "ravonotes" / "tmp");
  EXPECT_EQ(modeOf(made.path()), 0700u);

  fs::create_directories(dir / "open");
  ASSERT_EQ(::chmod((dir / "open").c_str(), 0750), 0);
  fs::create_directories(dir / "real");
  ASSERT_EQ(::chmod((dir / "real").c_str(), 0700), 0);
  fs::create_symlink(dir / "real", dir / "link");
  writeText(dir / "file", "");
  std::vector<fs::path> refused = {dir / "open", dir / "link", dir / "file"};
  if (::geteuid() == 0) {
    fs::create_directories(dir / "foreign");
    ASSERT_EQ(::chmod((dir / "foreign").c_str(), 0700), 0);
    ASSERT_EQ(::chown((dir / "foreign").c_str(), 4242, 4242), 0);
    refused.push_back(dir / "foreign");
  }
  for (const auto& path : refused) {
    SCOPED_TRACE(path.string());
    const auto error = testing::expectError<TemporaryRootError>([&] { TemporaryRoot root(path); });
    EXPECT_EQ(error.kind, TemporaryRootError::Kind::notPrivate);
    EXPECT_EQ(error.description(), "the temporary folder " + path.string() + " is not private to this user");
  }
  EXPECT_EQ(modeOf(dir / "open"), 0750u);  // refused, not repaired
}

TEST(TemporaryRootTest, DefaultPathFollowsTheCacheFolder) {
  using Environment = std::map<std::string, std::string>;
  EXPECT_EQ(TemporaryRoot::defaultPath(Environment{{"XDG_CACHE_HOME", "/c"}, {"HOME", "/h"}}), "/c/ravonotes/tmp");
  EXPECT_EQ(TemporaryRoot::defaultPath(Environment{{"XDG_CACHE_HOME", "rel"}, {"HOME", "/h"}}),
            "/h/.cache/ravonotes/tmp");
  EXPECT_EQ(TemporaryRoot::defaultPath(Environment{{"HOME", "/h"}}), "/h/.cache/ravonotes/tmp");
}

TEST(TemporaryRootTest, FoldersArePrivateAndGoWithTheirOwner) {
  TemporaryDirectory dir;
  const TemporaryRoot root(dir / "tmp");
  fs::path kept;
  {
    auto folder = root.makeFolder("ravonotes-import-");
    kept = folder.path();
    EXPECT_EQ(kept.parent_path(), root.path());
    EXPECT_EQ(kept.filename().string().rfind("ravonotes-import-", 0), 0u);
    EXPECT_EQ(modeOf(kept), 0700u);
    writeText(kept / "a" / "b.txt", "x");
    auto moved = std::move(folder);
    EXPECT_EQ(folder.remove(), std::nullopt);  // the moved-from one owns nothing
    EXPECT_TRUE(fs::exists(kept));
  }
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_THROW((void)root.makeFolder("a/b"), std::invalid_argument);
}

TEST(TemporaryRootTest, SweepRemovesOnlyOldUnheldEntries) {
  TemporaryDirectory dir;
  writeText(dir / "outside" / "keep.txt", "keep");
  const TemporaryRoot root(dir / "tmp");

  auto live = root.makeFolder("live-");
  makeOld(live.path());
  // A run that crashed leaves its folder behind with nobody holding its lock.
  const fs::path renamed = root.path() / "left-behind";
  writeText(renamed / "data", "x");
  fs::create_symlink(dir / "outside", renamed / "link");
  makeOld(renamed);
  fs::create_directories(root.path() / "fresh");
  writeText(root.path() / "stray-file", "x");
  makeOld(root.path() / "stray-file");

  const auto result = root.sweepStale(std::chrono::minutes(10));
  EXPECT_EQ(result.removed, 2u);
  EXPECT_TRUE(result.failures.empty());
  EXPECT_TRUE(fs::exists(live.path()));
  EXPECT_FALSE(fs::exists(renamed));
  EXPECT_TRUE(fs::exists(root.path() / "fresh"));
  EXPECT_FALSE(fs::exists(root.path() / "stray-file"));
  EXPECT_EQ(testing::readText(dir / "outside" / "keep.txt"), "keep");
}

}  // namespace
}  // namespace ravo
