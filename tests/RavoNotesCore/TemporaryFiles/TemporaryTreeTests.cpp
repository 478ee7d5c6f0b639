#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "RavoNotesCore/Support/UniqueDescriptor.h"
#include "RavoNotesCore/TemporaryFiles/TemporaryTree.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using testing::readText;
using testing::TemporaryDirectory;
using testing::writeText;

TEST(TemporaryTreeTest, RemovesATreeWithoutFollowingLinksOrTrippingOnOddNames) {
  TemporaryDirectory dir;
  const fs::path outside = dir / "outside";
  writeText(outside / "keep.txt", "keep");
  const fs::path root = dir / "tree";
  writeText(root / "a" / "b" / "c.txt", "x");
  writeText(root / ".hidden", "x");
  fs::create_directories(root / "empty");
  fs::create_symlink(outside, root / "a" / "to-folder");
  fs::create_symlink(outside / "keep.txt", root / "to-file");
  fs::create_symlink(dir / "nowhere", root / "dangling");
  writeText(root / std::string("bad-\xff\xfe-name"), "not UTF-8");
  writeText(root / "locked" / "inner.txt", "x");
  ASSERT_EQ(::chmod((root / "locked").c_str(), 0), 0);

  EXPECT_EQ(TemporaryTree::remove(root), std::nullopt);
  EXPECT_FALSE(fs::exists(fs::symlink_status(root)));
  EXPECT_EQ(readText(outside / "keep.txt"), "keep");
}

TEST(TemporaryTreeTest, RootsThatAreNotFoldersOrAreMissing) {
  TemporaryDirectory dir;
  writeText(dir / "target" / "keep.txt", "keep");
  fs::create_symlink(dir / "target", dir / "link");
  writeText(dir / "plain", "x");
  fs::create_symlink(dir / "target", dir / "linked-parent");
  writeText(dir / "slashed" / "x", "x");

  struct Case {
    fs::path root;
    std::optional<std::string> message;
    bool gone;  // nothing is at root afterwards
  };
  const Case cases[] = {
      {dir / "missing", std::nullopt, true},
      {dir / "missing" / "child", std::nullopt, true},
      {dir / "link", std::nullopt, true},
      {dir / "plain", std::nullopt, true},
      {dir / "slashed" / "", std::nullopt, true},
      // The parent path itself ends in a link: refused, nothing removed.
      {dir / "linked-parent" / "keep.txt",
       "temporary files could not be removed (" + (dir / "linked-parent" / "keep.txt").string() + ")", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.root.string());
    EXPECT_EQ(TemporaryTree::remove(c.root), c.message);
    EXPECT_EQ(!fs::exists(fs::symlink_status(c.root.has_filename() ? c.root : c.root.parent_path())), c.gone);
  }
  EXPECT_EQ(readText(dir / "target" / "keep.txt"), "keep");
}

TEST(TemporaryTreeTest, ListingGivesRawNamesFromTheStartWhateverWasReadBefore) {
  TemporaryDirectory dir;
  const std::string odd = "\xc3\x28-broken";
  writeText(dir / "a", "");
  writeText(dir / odd, "");
  fs::create_directories(dir / "sub");
  UniqueDescriptor folder(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);
  for (int round = 0; round < 2; ++round) {
    auto names = TemporaryTree::list(folder.get());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "sub", odd}));
  }
  EXPECT_EQ(testing::caughtError<TemporaryTree::ListingFailure>([] { (void)TemporaryTree::list(-1); }),
            TemporaryTree::ListingFailure(EBADF));
}

}  // namespace
}  // namespace ravo
