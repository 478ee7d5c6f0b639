#include <gtest/gtest.h>

#include <system_error>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::fs {
namespace {

using ravo::testing::TemporaryDirectory;

TEST(FileSystemTest, AtomicWriteReplacesAndLeavesNoTemporaryFile) {
  TemporaryDirectory dir;
  writeFileAtomically(dir / "a.json", "first");
  writeFileAtomically(dir / "a.json", "second", 0600);
  EXPECT_EQ(readFile(dir / "a.json"), "second");
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++count;
  }
  EXPECT_EQ(count, 1);
  EXPECT_EQ(std::filesystem::status(dir / "a.json").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST(FileSystemTest, ExclusiveRenameRefusesAnExistingTarget) {
  TemporaryDirectory dir;
  ravo::testing::writeText(dir / "from", "new");
  ravo::testing::writeText(dir / "to", "old");
  try {
    exclusiveRename(dir / "from", dir / "to");
    FAIL() << "expected EEXIST";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code().value(), EEXIST);
  }
  EXPECT_EQ(readFile(dir / "to"), "old");
  std::filesystem::create_directory(dir / "folder");
  exclusiveRename(dir / "folder", dir / "moved");
  EXPECT_TRUE(isDirectory(dir / "moved"));
}

TEST(FileSystemTest, NonBlockingLockIsRefusedWhileHeld) {
  TemporaryDirectory dir;
  auto first = FileLock::acquire(dir / "x.lock");
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(FileLock::acquire(dir / "x.lock").has_value());
  first.reset();
  EXPECT_TRUE(FileLock::acquire(dir / "x.lock").has_value());
}

TEST(FileSystemTest, LockRefusesSymbolicLink) {
  TemporaryDirectory dir;
  std::filesystem::create_symlink(dir / "target", dir / "link.lock");
  EXPECT_THROW((void)FileLock::acquire(dir / "link.lock"), std::system_error);
}

TEST(DigestTest, Sha256HexMatchesKnownVector) {
  EXPECT_EQ(crypto::sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(crypto::randomBytes(16).size(), 16u);
}

}  // namespace
}  // namespace ravo::fs
