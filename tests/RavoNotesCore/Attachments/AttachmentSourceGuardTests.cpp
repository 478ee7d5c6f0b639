#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Database/Note.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

namespace stdfs = std::filesystem;
using testing::TemporaryDirectory;
using testing::writeText;

constexpr std::int64_t kMax = AttachmentSourceGuard::maximumAllowedBytes;

template <typename Body>
bool refusesAsChanged(Body body) {
  try {
    body();
  } catch (const AttachmentSourceGuard::Failure& failure) {
    return failure == AttachmentSourceGuard::Failure{};
  }
  return false;
}

TEST(AttachmentSourceGuardTest, ValidateRefusesANoteThatMovedOn) {
  Note base;
  base.id = "n";
  base.revision = 4;
  AttachmentSourceGuard guard{"a.png", std::string(64, '0'), kMax, 4};
  EXPECT_NO_THROW(guard.validate(base));
  struct Row {
    std::string what;
    std::function<void(Note&, AttachmentSourceGuard&)> change;
  };
  const std::vector<Row> rows = {
      {"revision moved on", [](Note& n, AttachmentSourceGuard&) { n.revision = 5; }},
      {"read-only", [](Note& n, AttachmentSourceGuard&) { n.isReadOnly = true; }},
      {"archived", [](Note& n, AttachmentSourceGuard&) { n.location = NoteLocation::archive; }},
      {"trashed", [](Note& n, AttachmentSourceGuard&) { n.location = NoteLocation::trash; }},
      {"deleted", [](Note& n, AttachmentSourceGuard&) { n.deletedAt = std::chrono::system_clock::now(); }},
      {"bound too large", [](Note&, AttachmentSourceGuard& g) { g.maximumBytes = kMax + 1; }},
      {"bound negative", [](Note&, AttachmentSourceGuard& g) { g.maximumBytes = -1; }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Note note = base;
    AttachmentSourceGuard changed = guard;
    row.change(note, changed);
    EXPECT_TRUE(refusesAsChanged([&] { changed.validate(note); }));
  }
  AttachmentSourceGuard badName = guard;
  badName.filename = "../x";
  EXPECT_THROW(badName.validate(base), AttachmentFiles::FileError);
}

TEST(AttachmentSourceGuardTest, VerifyComparesSizeAndExactDigest) {
  const std::string content = "picture bytes";
  AttachmentSourceGuard guard{"a.png", crypto::sha256Hex(content), 100, 3};
  EXPECT_NO_THROW(guard.verify(content));
  EXPECT_TRUE(refusesAsChanged([&] { guard.verify(content + "!"); }));

  AttachmentSourceGuard upper = guard;
  for (auto& c : upper.plaintextSHA256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(refusesAsChanged([&] { upper.verify(content); }));

  AttachmentSourceGuard small = guard;
  small.maximumBytes = static_cast<std::int64_t>(content.size()) - 1;
  EXPECT_TRUE(refusesAsChanged([&] { small.verify(content); }));

  AttachmentSourceGuard empty{"e", crypto::sha256Hex(""), 0, 1};
  EXPECT_NO_THROW(empty.verify(""));
}

TEST(AttachmentSourceGuardTest, ReadSourceBoundsAndKinds) {
  TemporaryDirectory dir;
  writeText(dir / "empty", "");
  writeText(dir / "ten", "0123456789");
  stdfs::create_directories(dir / "folder");
  stdfs::create_symlink(dir / "ten", dir / "link");
  EXPECT_EQ(AttachmentSourceGuard::readSource(dir / "empty", 0), "");
  EXPECT_EQ(AttachmentSourceGuard::readSource(dir / "ten", 10), "0123456789");
  EXPECT_EQ(AttachmentSourceGuard::readSource(dir / "ten", kMax), "0123456789");
  struct Row {
    std::string name;
    std::int64_t maximum;
  };
  const Row refused[] = {{"ten", 9}, {"ten", kMax + 1}, {"ten", -1}, {"folder", 100}, {"link", 100}, {"missing", 100}};
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name + " " + std::to_string(row.maximum));
    EXPECT_TRUE(refusesAsChanged([&] { (void)AttachmentSourceGuard::readSource(dir / row.name, row.maximum); }));
  }
}

class SourceChangedWhileReadTest : public ::testing::Test {
 protected:
  void SetUp() override { writeText(path, std::string(3 * AttachmentSourceGuard::readChunkBytes + 17, 'a')); }

  bool refusedWhenAfterFirstChunk(const std::function<void()>& change) {
    bool changed = false;
    return refusesAsChanged([&] {
      (void)attachments::internal::readSource(path, kMax, {}, [&] {
        if (!changed) change();
        changed = true;
      });
    });
  }

  TemporaryDirectory dir;
  stdfs::path path = dir / "source.bin";
};

TEST_F(SourceChangedWhileReadTest, UntouchedFileReadsWhole) {
  auto bytes = attachments::internal::readSource(path, kMax, {}, [] {});
  EXPECT_EQ(bytes.size(), 3 * AttachmentSourceGuard::readChunkBytes + 17);
}

TEST_F(SourceChangedWhileReadTest, GrownFileIsRefused) {
  EXPECT_TRUE(refusedWhenAfterFirstChunk([&] { std::ofstream(path, std::ios::app) << "more"; }));
}

TEST_F(SourceChangedWhileReadTest, FileRewrittenInPlaceIsRefused) {
  // File times tick with the kernel's coarse clock: let one tick pass so the
  // rewrite gets a modification time of its own.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(refusedWhenAfterFirstChunk([&] {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(5);
    file << "b";
  }));
}

TEST_F(SourceChangedWhileReadTest, FileReplacedUnderItsNameIsRefused) {
  EXPECT_TRUE(refusedWhenAfterFirstChunk([&] {
    writeText(dir / "other.bin", std::string(3 * AttachmentSourceGuard::readChunkBytes + 17, 'a'));
    stdfs::rename(dir / "other.bin", path);
  }));
}

TEST_F(SourceChangedWhileReadTest, FileSwappedForALinkIsRefused) {
  EXPECT_TRUE(refusedWhenAfterFirstChunk([&] {
    stdfs::rename(path, dir / "moved.bin");
    stdfs::create_symlink(dir / "moved.bin", path);
  }));
}

TEST_F(SourceChangedWhileReadTest, CancellationStopsBetweenChunks) {
  std::stop_source stop;
  EXPECT_THROW((void)attachments::internal::readSource(path, kMax, stop.get_token(), [&] { stop.request_stop(); }),
               CancellationError);
}

}  // namespace
}  // namespace ravo
