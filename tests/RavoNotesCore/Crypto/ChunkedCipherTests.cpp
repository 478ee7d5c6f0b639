#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CryptoTestSupport.h"
#include "RavoNotesCore/Crypto/ChunkedCipher.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Privacy/SealedFileRead.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/FaultInjectingFileSystem.h"
#include "TestSupport/MemoryFileSystem.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using testing::hexOf;
using testing::MemoryFileSystem;
namespace fs = std::filesystem;

std::string pattern(std::size_t length) {
  std::string out(length, '\0');
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return out;
}

std::uint64_t sealedSize(std::uint64_t length) {
  return 72 + length + 16 * std::max<std::uint64_t>(1, (length + 65535) / 65536);
}

class ChunkedCipherTests : public ::testing::Test {
 protected:
  const fs::path folder = "/lib/attachments";
  const fs::path sealed = "/lib/attachments/a.qch";
  const fs::path opened = "/lib/attachments/a.out";
  SymmetricKey key = testing::keyFromSeed("kek");
  MemoryFileSystem disk;

  void SetUp() override { disk.makeFolders(folder); }

  ChunkedCipher::Environment env() { return {disk, systemRandom()}; }

  void seal(std::string_view plaintext, std::string_view context = "a.qch") {
    ChunkedCipher::encrypt(asBytes(plaintext), sealed, key, context, env());
  }
  std::string sealedBytes() { return disk.readFile(sealed); }
  void writeSealed(const std::string& bytes) { disk.writeFileAtomically(sealed, bytes); }

  // What opening the sealed file to another file gives: the plaintext, or
  // the CryptoError case name. A failure must leave no output behind.
  std::string openToFile(std::string_view context = "a.qch") {
    try {
      ChunkedCipher::decrypt(sealed, opened, key, context, env());
      std::string plaintext = disk.readFile(opened);
      disk.unlink(opened);
      return plaintext;
    } catch (const CryptoError& error) {
      EXPECT_FALSE(disk.exists(opened)) << "a failed open left output";
      return "error:" + std::string(error.caseName());
    }
  }

  std::vector<std::string> leftovers() {
    std::vector<std::string> names;
    for (const auto& name : disk.list(folder)) {
      if (name.ends_with(".tmp")) names.push_back(name);
    }
    return names;
  }
};

// The file's layout checked record by record with an independent GCM open,
// and its bytes frozen for a fixed random stream.
TEST_F(ChunkedCipherTests, KnownAnswerLayout) {
  testing::SeededRandom random("chunked");
  std::string plaintext = pattern(65536 + 100);
  ChunkedCipher::encrypt(asBytes(plaintext), sealed, key, "photo.qch", {disk, random});
  std::string file = sealedBytes();
  ASSERT_EQ(file.size(), sealedSize(plaintext.size()));
  ByteView bytes = asBytes(file);

  testing::SeededRandom replay("chunked");
  auto prefix = replay.bytes(8);
  auto fileKey = replay.bytes(32);
  auto keyNonce = replay.bytes(12);
  EXPECT_EQ(file.substr(0, 4), "QCH1");
  EXPECT_EQ(hexOf(bytes.subspan(4, 8)), hexOf(prefix));
  EXPECT_EQ(hexOf(bytes.subspan(12, 12)), hexOf(keyNonce));
  auto headerAad = testing::bytesOf("QCH1" + std::string(prefix.begin(), prefix.end()) + "photo.qch");
  auto unwrapped =
      testing::referenceOpen(key.bytes(), keyNonce, headerAad, bytes.subspan(24, 32), bytes.subspan(56, 16));
  ASSERT_TRUE(unwrapped);
  EXPECT_EQ(*unwrapped, fileKey);

  std::size_t offset = 72;
  for (std::uint32_t index = 0; index < 2; ++index) {
    SCOPED_TRACE(index);
    bool last = index == 1;
    std::size_t length = last ? 100 : 65536;
    std::vector<std::uint8_t> nonce = prefix;
    std::vector<std::uint8_t> aad(bytes.begin(), bytes.begin() + 72);
    for (int shift = 24; shift >= 0; shift -= 8) {
      nonce.push_back(static_cast<std::uint8_t>(index >> shift));
      aad.push_back(static_cast<std::uint8_t>(index >> shift));
    }
    aad.push_back(last ? 1 : 0);
    auto chunk =
        testing::referenceOpen(fileKey, nonce, aad, bytes.subspan(offset, length), bytes.subspan(offset + length, 16));
    ASSERT_TRUE(chunk);
    EXPECT_EQ(asText(*chunk), std::string_view(plaintext).substr(index * 65536, length));
    offset += length + 16;
  }
  EXPECT_EQ(crypto::sha256Hex(file), "3811e1518942d08902604355bac63562de75704df20e3803f3bd215edb886007");
}

TEST_F(ChunkedCipherTests, SizesAndRoundTrips) {
  for (std::size_t length : {0u, 1u, 65535u, 65536u, 65537u, 131072u, 200000u}) {
    SCOPED_TRACE(length);
    std::string plaintext = pattern(length);
    seal(plaintext);
    EXPECT_EQ(sealedBytes().size(), sealedSize(length));
    EXPECT_EQ(ChunkedCipher::plaintextSize(sealed, disk), length);
    EXPECT_EQ(openToFile(), plaintext);
    auto inMemory = ChunkedCipher::decrypt(sealed, key, "a.qch", length, disk);
    EXPECT_EQ(asText(inMemory), plaintext);

    // Sealing from a file gives a file of the same form.
    disk.writeFileAtomically(opened, plaintext);
    ChunkedCipher::encrypt(opened, sealed, key, "a.qch", env());
    EXPECT_EQ(openToFile(), plaintext);
  }
  EXPECT_EQ(sealedSize(0), 88u);
  EXPECT_EQ(sealedSize(65537), 65641u);
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ChunkedCipherTests, SealingTwiceGivesDifferentFiles) {
  seal("same");
  std::string first = sealedBytes();
  seal("same");
  EXPECT_NE(sealedBytes(), first);
  EXPECT_EQ(sealedBytes().size(), first.size());
  EXPECT_EQ(openToFile(), "same");
}

// Every region flipped, cut at every boundary, records moved, dropped and
// duplicated, on a file of two full chunks and a 100-byte last one.
TEST_F(ChunkedCipherTests, TamperTable) {
  const std::string plaintext = pattern(2 * 65536 + 100);
  seal(plaintext);
  const std::string good = sealedBytes();
  const std::size_t record = 65552;
  const std::size_t r0 = 72, r1 = r0 + record, r2 = r1 + record;
  ASSERT_EQ(good.size(), r2 + 116);
  seal("other file");
  const std::string other = sealedBytes();

  auto flip = [&](std::size_t offset) {
    std::string s = good;
    s[offset] = static_cast<char>(s[offset] ^ 0x01);
    return s;
  };
  auto cut = [&](std::size_t length) { return good.substr(0, length); };
  struct Case {
    std::string name;
    std::string file;
    std::string result;
  };
  const std::vector<Case> cases = {
      {"magic", flip(0), "error:malformed"},
      {"nonce prefix", flip(4), "error:tampered"},
      {"wrapped key nonce", flip(12), "error:tampered"},
      {"wrapped key", flip(30), "error:tampered"},
      {"wrapped key tag", flip(71), "error:tampered"},
      {"first record body", flip(r0 + 10), "error:tampered"},
      {"first record tag", flip(r1 - 1), "error:tampered"},
      {"middle record", flip(r1 + 65536), "error:tampered"},
      {"last record body", flip(r2), "error:tampered"},
      {"last record tag", flip(good.size() - 1), "error:tampered"},
      {"shorter than a header", cut(71), "error:malformed"},
      {"empty", "", "error:malformed"},
      {"header only", cut(72), "error:truncated"},
      {"header and 8 bytes", cut(80), "error:truncated"},
      {"cut after the first record", cut(r1), "error:truncated"},
      {"cut after the second record", cut(r2), "error:truncated"},
      {"cut inside a full record", cut(r1 + 1000), "error:tampered"},
      {"last record cut by 10", cut(good.size() - 10), "error:tampered"},
      {"last record left with 15", cut(r2 + 15), "error:truncated"},
      {"one byte appended", good + "x", "error:tampered"},
      {"a whole record appended", good + good.substr(r1, record), "error:tampered"},
      {"records swapped", good.substr(0, r0) + good.substr(r1, record) + good.substr(r0, record) + good.substr(r2),
       "error:tampered"},
      {"first record dropped", good.substr(0, r0) + good.substr(r1), "error:tampered"},
      {"first record duplicated", good.substr(0, r1) + good.substr(r0), "error:tampered"},
      {"header of another file", other.substr(0, 72) + good.substr(72), "error:tampered"},
      {"untouched", good, plaintext},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeSealed(c.file);
    EXPECT_EQ(openToFile(), c.result);
  }
  writeSealed(good);
  EXPECT_EQ(openToFile("b.qch"), "error:tampered");
  key = testing::keyFromSeed("other key");
  EXPECT_EQ(openToFile(), "error:tampered");
}

// The reader hands out chunks that authenticated and stops at the first that
// does not: the bytes after it are never seen.
TEST_F(ChunkedCipherTests, ReaderStopsAtTheFirstBadChunk) {
  seal(pattern(3 * 65536));
  std::string file = sealedBytes();
  file[72 + 65552 + 5] ^= 0x20;
  writeSealed(file);
  ChunkedCipher::VerifiedReader reader(sealed, key, "a.qch", disk);
  SecureBytes chunk;
  ASSERT_TRUE(reader.nextChunk(chunk));
  EXPECT_EQ(chunk.size(), 65536u);
  EXPECT_THROW((void)reader.nextChunk(chunk), CryptoError);
  EXPECT_TRUE(chunk.empty());
}

TEST_F(ChunkedCipherTests, InMemoryReadChecksTheSizeFirst) {
  seal(pattern(1000));
  EXPECT_EQ(ChunkedCipher::decrypt(sealed, key, "a.qch", 1000, disk).size(), 1000u);
  try {
    (void)ChunkedCipher::decrypt(sealed, key, "wrong context", 999, disk);
    FAIL() << "read past the limit";
  } catch (const NotePrivacyError& error) {
    EXPECT_EQ(error.kind, NotePrivacyError::Kind::attachmentTooLarge) << "the limit is checked before anything opens";
  }
  // A 50-byte file: the size check says truncated; opening to a file says malformed.
  writeSealed(sealedBytes().substr(0, 50));
  (void)testing::expectError<CryptoError>([&] { (void)ChunkedCipher::decrypt(sealed, key, "a.qch", 1 << 20, disk); },
                                          CryptoError::Kind::truncated);
  EXPECT_EQ(openToFile(), "error:malformed");
  (void)testing::expectError<CryptoError>(
      [&] { (void)ChunkedCipher::plaintextSize("/lib/attachments/missing.qch", disk); }, CryptoError::Kind::truncated);
}

TEST_F(ChunkedCipherTests, Reencryption) {
  const std::string plaintext = pattern(70000);
  seal(plaintext);
  const std::string before = sealedBytes();
  const fs::path moved = "/lib/attachments/b.qch";

  ChunkedCipher::reencrypt(sealed, moved, key, "a.qch", "b.qch", env());
  SymmetricKey backupKey = testing::keyFromSeed("backup");
  ChunkedCipher::reencrypt(moved, "/lib/attachments/c.qch", key, backupKey, "b.qch", "c.qch", env());
  EXPECT_EQ(asText(ChunkedCipher::decrypt(moved, key, "b.qch", 1 << 20, disk)), plaintext);
  EXPECT_EQ(asText(ChunkedCipher::decrypt("/lib/attachments/c.qch", backupKey, "c.qch", 1 << 20, disk)), plaintext);
  EXPECT_NE(disk.readFile(moved).substr(0, 72), before.substr(0, 72)) << "a new prefix and file key";

  const std::string digest = crypto::sha256Hex(plaintext);
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    const char* name;
    std::int64_t length;
    std::string digest;
    bool succeeds;
  };
  const Case cases[] = {
      {"matching", 70000, digest, true},        {"upper-case digest", 70000, upper, false},
      {"one byte short", 69999, digest, false}, {"one byte long", 70001, digest, false},
      {"negative length", -1, digest, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = "/lib/attachments/v.qch";
    try {
      ChunkedCipher::reencryptVerified(sealed, target, key, backupKey, "a.qch", "v.qch", c.length, c.digest, {}, env());
      EXPECT_TRUE(c.succeeds);
      EXPECT_EQ(asText(ChunkedCipher::decrypt(target, backupKey, "v.qch", 1 << 20, disk)), plaintext);
      disk.unlink(target);
    } catch (const CryptoError& error) {
      EXPECT_FALSE(c.succeeds);
      EXPECT_EQ(error.kind, CryptoError::Kind::tampered);
      EXPECT_FALSE(disk.exists(target));
    }
  }
  struct Cancelled {};
  int checks = 0;
  EXPECT_THROW(ChunkedCipher::reencryptVerified(
                   sealed, "/lib/attachments/v.qch", key, key, "a.qch", "v.qch", 70000, digest,
                   [&] {
                     if (++checks == 2) throw Cancelled{};
                   },
                   env()),
               Cancelled);
  EXPECT_FALSE(disk.exists("/lib/attachments/v.qch"));

  seal("");
  ChunkedCipher::reencrypt(sealed, moved, key, "a.qch", "b.qch", env());
  EXPECT_EQ(disk.readFile(moved).size(), 88u);
  ChunkedCipher::reencryptVerified(sealed, moved, key, key, "a.qch", "b.qch", 0, crypto::sha256Hex(""), {}, env());
  EXPECT_EQ(disk.readFile(moved).size(), 88u);
  EXPECT_TRUE(leftovers().empty());
}

// Whatever file call fails, the output keeps what it held and no temporary
// file stays; a finished write survives a power loss.
TEST_F(ChunkedCipherTests, AtomicWritesUnderFaults) {
  seal("original");
  disk.syncEverything();
  using Op = FileSystem::Operation;
  for (Op operation : {Op::open, Op::write, Op::syncFile, Op::closeFile, Op::rename, Op::syncFolder}) {
    SCOPED_TRACE(std::string(FileSystem::operationName(operation)));
    testing::FaultInjectingFileSystem faulty(disk);
    faulty.failOn(operation, 1);
    EXPECT_ANY_THROW(ChunkedCipher::encrypt(asBytes(pattern(70000)), sealed, key, "a.qch", {faulty, systemRandom()}));
    if (operation != Op::syncFolder) {
      EXPECT_EQ(asText(ChunkedCipher::decrypt(sealed, key, "a.qch", 100, disk)), "original");
    }
    EXPECT_TRUE(leftovers().empty());
  }

  seal("durable");
  disk.simulatePowerLoss();
  EXPECT_EQ(asText(ChunkedCipher::decrypt(sealed, key, "a.qch", 100, disk)), "durable");

  (void)testing::expectError<CryptoError>(
      [&] { ChunkedCipher::encrypt(asBytes("x"), "/lib/missing/a.qch", key, "a.qch", env()); },
      CryptoError::Kind::malformed);
  EXPECT_FALSE(disk.exists("/lib/missing"));

  testing::FailingRandom random;
  (void)testing::expectError<CryptoError>(
      [&] {
        ChunkedCipher::encrypt(asBytes("x"), sealed, key, "a.qch", {disk, random});
      },
      CryptoError::Kind::keyDerivationFailed);
}

TEST(ChunkedCipherDiskTests, SealedFilesArePrivate) {
  testing::TemporaryDirectory directory;
  auto key = testing::keyFromSeed("k");
  ::umask(022);
  ChunkedCipher::encrypt(asBytes("x"), directory / "a.qch", key, "a.qch");
  ChunkedCipher::decrypt(directory / "a.qch", directory / "a.out", key, "a.qch");
  for (const char* name : {"a.qch", "a.out"}) {
    SCOPED_TRACE(name);
    struct stat info {};
    ASSERT_EQ(::stat((directory / name).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
  }
}

}  // namespace
}  // namespace ravo
