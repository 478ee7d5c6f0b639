#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Journal/JournalCodec.h"
#include "RavoNotesCore/Journal/JournalRecords.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using JournalRecoveryFiles::FileData;

TEST(JournalRecoveryFilesTest, UnreplayedSuffixes) {
  struct Case {
    std::string suffix;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"", true},
      {".unreplayed", true},
      {".unreplayed.3", true},
      {".unreplayed.+7", true},
      {".unreplayed.-1", true},
      {".unreplayed.9223372036854775807", true},
      {".unreplayed.", false},
      {".unreplayed.x", false},
      {".unreplayed.3x", false},
      {".unreplayed3", false},
      {".unreplayed.9223372036854775808", false},
      {".unreplayed.+-1", false},
      {".unreplayed.+", false},
      {".tmp", false},
      {".unreplayed.1.2", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    EXPECT_EQ(JournalRecoveryFiles::isUnreplayedJournalSuffix(c.suffix), c.accepted);
  }
}

class JournalRecoveryFilesDiskTest : public ::testing::Test {
 protected:
  std::filesystem::path path(const std::string& name) const { return directory.path() / name; }
  // A file of `size` bytes without writing them.
  void makeSparseFile(const std::filesystem::path& file, std::uint64_t size) const {
    testing::writeText(file, "");
    ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(size)), 0);
  }

  testing::TemporaryDirectory directory{"ravo-recovery-files"};
  FileSystem& fs = realFileSystem();
};

TEST_F(JournalRecoveryFilesDiskTest, OnlyRegularFilesUpToTheLimitAreRead) {
  testing::writeText(path("small.jsonl"), "line\n");
  makeSparseFile(path("limit.jsonl"), JournalRecoveryFiles::maximumFileSize);
  makeSparseFile(path("over.jsonl"), JournalRecoveryFiles::maximumFileSize + 1);
  std::filesystem::create_directory(path("folder.jsonl"));
  std::filesystem::create_symlink(path("small.jsonl"), path("link.jsonl"));
  std::filesystem::create_symlink(path("missing-target"), path("dangling.jsonl"));
  ASSERT_EQ(::mkfifo(path("fifo.jsonl").c_str(), 0600), 0);

  struct Case {
    const char* name;
    std::optional<std::uint64_t> size;  // of the bytes read
    FileData::Failure failure = FileData::Failure::notRegular;
  };
  const std::vector<Case> cases = {
      {"small.jsonl", 5},
      {"limit.jsonl", JournalRecoveryFiles::maximumFileSize},
      {"over.jsonl", std::nullopt, FileData::Failure::tooLarge},
      {"folder.jsonl", std::nullopt},
      {"link.jsonl", std::nullopt},
      {"dangling.jsonl", std::nullopt},
      {"fifo.jsonl", std::nullopt},
      {"missing.jsonl", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileData data = JournalRecoveryFiles::regularFileData(fs, path(c.name));
    ASSERT_EQ(data.bytes.has_value(), c.size.has_value());
    if (c.size) {
      EXPECT_EQ(data.bytes->size(), *c.size);
    } else {
      EXPECT_EQ(data.failure, c.failure);
    }
  }
  EXPECT_EQ(*JournalRecoveryFiles::regularFileData(fs, path("small.jsonl")).bytes, "line\n");
}

TEST_F(JournalRecoveryFilesDiskTest, IdentityIsTakenWithoutFollowingLinks) {
  testing::writeText(path("a.base"), "12345");
  const struct timespec times[2] = {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path("a.base").c_str(), times, 0), 0);
  struct stat info {};
  ASSERT_EQ(::lstat(path("a.base").c_str(), &info), 0);

  const auto identity = JournalRecoveryFiles::regularFileIdentity(fs, path("a.base"));
  ASSERT_TRUE(identity);
  EXPECT_EQ(*identity, (JournalRecoveryFiles::FileIdentity{static_cast<std::int64_t>(info.st_dev),
                                                           static_cast<std::int64_t>(info.st_ino), 5, 1'700'000'000,
                                                           123'456'789}));

  testing::writeText(path("a.base"), "123456");
  EXPECT_NE(JournalRecoveryFiles::regularFileIdentity(fs, path("a.base")), identity) << "a rewrite changes it";

  std::filesystem::create_symlink(path("a.base"), path("link.base"));
  std::filesystem::create_directory(path("folder.base"));
  for (const char* name : {"link.base", "folder.base", "missing.base"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(JournalRecoveryFiles::regularFileIdentity(fs, path(name)), std::nullopt);
  }
}

std::string entryLine(const std::string& txId, ChangeSet change) {
  return JournalRecords::entryJSON(JournalEntry{txId, 0, std::move(change)}) + "\n";
}

TEST(JournalRecoveryFilesTest, ReplayingAPlainPair) {
  using S = ChangeSet::Section;
  const std::string base = JournalRecords::baseJSON(JournalBase{4, "abc"});
  const std::string addX = entryLine("1", ChangeSet({S::retain(3), S::replace(0, "X")}));
  const std::string dropA = entryLine("2", ChangeSet({S::replace(1, ""), S::retain(3)}));
  const std::string tooLong = entryLine("3", ChangeSet({S::retain(40)}));
  struct Case {
    const char* name;
    std::string base;
    std::string journal;
    std::optional<std::string> text;
  };
  const std::vector<Case> cases = {
      {"one entry", base, addX, "abcX"},
      {"entries in order", base, addX + dropA, "bcX"},
      {"an empty change set on an empty text", JournalRecords::baseJSON(JournalBase{4, ""}),
       entryLine("e", ChangeSet(std::vector<S>{})), ""},
      {"empty journal", base, "", std::nullopt},
      {"only a line feed", base, "\n", std::nullopt},
      {"torn last line", base, addX + dropA.substr(0, 12), std::nullopt},
      {"no line feed at all", base, addX.substr(0, addX.size() - 1), std::nullopt},
      {"empty line between entries", base, addX + "\n" + dropA, std::nullopt},
      {"a change that does not apply", base, addX + tooLong, std::nullopt},
      {"an undecodable line", base, addX + "not json\n", std::nullopt},
      {"entry of version 2", base,
       R"({"v":2,"txId":"a","baseRevision":0,"changeSet":[]})"
       "\n",
       std::nullopt},
      {"base of version 2", R"({"v":2,"storeRevision":1,"baseText":"abc"})", addX, std::nullopt},
      {"no base", "", addX, std::nullopt},
      {"sealed base", std::string(JournalCodec::basePrefix) + "AAAA", addX, std::nullopt},
      {"sealed entry", base, std::string(JournalCodec::entryPrefix) + "AAAA\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(JournalRecoveryFiles::replayPlainJournal(c.base, c.journal), c.text);
  }
}

TEST(JournalRecoveryFilesTest, DigestIsSHA256OrKeyedUnderADerivedKey) {
  EXPECT_EQ(crypto::hexLower(JournalRecoveryFiles::journalFileDigest("abc", "salt", "info", nullptr)),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

  std::array<std::uint8_t, 32> raw{};
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i);
  const SymmetricKey key = *SymmetricKey::fromBytes(raw);
  // HMAC-SHA256("abc") under HKDF-SHA256(key, salt "salt", info "info"),
  // worked out independently.
  const auto keyed = JournalRecoveryFiles::journalFileDigest("abc", "salt", "info", &key);
  EXPECT_EQ(crypto::hexLower(keyed), "a13e65b326ade3572080557340a193001ecab8cef2a8e8f4bea0b358420f0120");
  EXPECT_NE(JournalRecoveryFiles::journalFileDigest("abc", "salt2", "info", &key), keyed);
  EXPECT_NE(JournalRecoveryFiles::journalFileDigest("abc", "salt", "info2", &key), keyed);
  EXPECT_NE(JournalRecoveryFiles::journalFileDigest("abd", "salt", "info", &key), keyed);
}

}  // namespace
}  // namespace ravo
