#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>

#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Zip/SafeZip.h"
#include "RavoNotesCore/Zip/ZipArchive.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryDirectory;

std::uint32_t le32(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}
std::uint16_t le16(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

TEST(ZipArchiveTest, EmptyListIsABareEndRecord) {
  const std::string bytes = ZipArchive::data({});
  EXPECT_EQ(bytes, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

// One small entry, checked field by field: stored, dated 1980-01-01, no extra
// field, no attributes, the directory right after the one local record.
TEST(ZipArchiveTest, OneEntryHasTheExactLayout) {
  const std::string bytes = ZipArchive::data({{"a", "abc"}});
  ASSERT_EQ(bytes.size(), 103u);
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3));
  const std::string local(bytes.substr(0, 34));
  EXPECT_EQ(le32(local, 0), 0x04034b50u);
  EXPECT_EQ(le16(local, 4), 20);
  EXPECT_EQ(le16(local, 6), 0);
  EXPECT_EQ(le16(local, 8), 0);
  EXPECT_EQ(le16(local, 10), 0);
  EXPECT_EQ(le16(local, 12), 0x0021);
  EXPECT_EQ(le32(local, 14), crc);
  EXPECT_EQ(le32(local, 18), 3u);
  EXPECT_EQ(le32(local, 22), 3u);
  EXPECT_EQ(le16(local, 26), 1);
  EXPECT_EQ(le16(local, 28), 0);
  EXPECT_EQ(local.substr(30), "aabc");

  const std::string central(bytes.substr(34, 47));
  EXPECT_EQ(le32(central, 0), 0x02014b50u);
  EXPECT_EQ(le16(central, 4), 20);
  EXPECT_EQ(le16(central, 6), 20);
  EXPECT_EQ(le16(central, 14), 0x0021);
  EXPECT_EQ(le32(central, 16), crc);
  EXPECT_EQ(le32(central, 20), 3u);
  EXPECT_EQ(le32(central, 24), 3u);
  EXPECT_EQ(le16(central, 28), 1);
  EXPECT_EQ(central.substr(30, 12), std::string(12, '\0'));  // extra, comment, disk, attributes
  EXPECT_EQ(le32(central, 42), 0u);
  EXPECT_EQ(central.substr(46), "a");

  const std::string end(bytes.substr(81));
  EXPECT_EQ(le32(end, 0), 0x06054b50u);
  EXPECT_EQ(le16(end, 8), 1);
  EXPECT_EQ(le16(end, 10), 1);
  EXPECT_EQ(le32(end, 12), 47u);
  EXPECT_EQ(le32(end, 16), 34u);
  EXPECT_EQ(le16(end, 20), 0);
}

struct RoundTripCase {
  const char* label;
  std::vector<ZipArchive::Entry> entries;
};

// Archives read back through the hardened reader and `unzip -t` with every
// entry in order, its bytes unchanged; the same list gives the same bytes.
TEST(ZipArchiveTest, ArchivesReadBackAndAreReproducible) {
  std::string binary(70'000, '\0');
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) % 251);
  const std::vector<RoundTripCase> cases = {
      {"epub order",
       {{"mimetype", "application/epub+zip"},
        {"META-INF/container.xml", "<container/>"},
        {"OEBPS/content.opf", "<package/>"}}},
      {"empty entry", {{"empty.txt", ""}, {"after.txt", "x"}}},
      {"non-ASCII name", {{"Bücher/Zoë.txt", "é"}}},
      {"binary data", {{"word/media/image1.png", binary}}},
  };
  TemporaryDirectory dir;
  for (const RoundTripCase& row : cases) {
    SCOPED_TRACE(row.label);
    const std::string bytes = ZipArchive::data(row.entries);
    EXPECT_EQ(bytes, ZipArchive::data(row.entries));
    EXPECT_EQ(bytes.compare(0, 4, "PK\x03\x04"), 0);
    EXPECT_EQ(bytes.compare(30, row.entries[0].name.size(), row.entries[0].name), 0);

    const fs::path archive = dir / "archive.zip";
    testing::writeText(archive, bytes);
    const int fd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::vector<SafeZip::Entry> read;
    EXPECT_NO_THROW(read = SafeZip::readEntries(fd, bytes.size(), std::nullopt, SafeZip::Limits::imports()));
    ::close(fd);
    ASSERT_EQ(read.size(), row.entries.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
      EXPECT_EQ(read[i].nameBytes, row.entries[i].name);
      EXPECT_EQ(read[i].method, 0);
      EXPECT_EQ(read[i].flags, 0);
      EXPECT_EQ(bytes.substr(read[i].dataStart, read[i].size), row.entries[i].data);
    }
    EXPECT_EQ(std::system(("unzip -tq '" + archive.string() + "' >/dev/null").c_str()), 0);
    fs::remove(archive);
  }
}

// Names are not the writer's business: empty and repeated names are written
// as given, and no folder entries are added.
TEST(ZipArchiveTest, WritesNamesAsGiven) {
  const std::string bytes = ZipArchive::data({{"", "1"}, {"x/y", "2"}, {"x/y", "3"}});
  EXPECT_EQ(le16(bytes, bytes.size() - 12), 3);
  EXPECT_EQ(le16(bytes, 26), 0);
  EXPECT_EQ(bytes.substr(30, 1), "1");
  EXPECT_EQ(bytes.substr(31 + 30, 4), "x/y2");
  EXPECT_EQ(bytes.substr(31 + 34 + 30, 4), "x/y3");
}

TEST(ZipArchiveTest, RefusesInputBeyondTheClassicLimits) {
  const std::vector<ZipArchive::Entry> tooMany(65'536, ZipArchive::Entry{"n", ""});
  const std::vector<ZipArchive::Entry> longName{{std::string(65'536, 'n'), ""}};
  for (const auto* entries : {&tooMany, &longName}) {
    const auto error = testing::caughtError<FileOperationError>([&] { (void)ZipArchive::data(*entries); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, FileOperationError::Kind::writeUnknown);
  }
  EXPECT_NO_THROW((void)ZipArchive::data(std::vector<ZipArchive::Entry>(65'535, ZipArchive::Entry{"n", ""})));
}

}  // namespace
}  // namespace ravo
