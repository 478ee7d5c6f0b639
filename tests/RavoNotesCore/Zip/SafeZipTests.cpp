#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "RavoNotesCore/Zip/SafeZip.h"
#include "TestSupport/ExpectError.h"
#include "TestSupport/TemporaryDirectory.h"
#include "TestSupport/ZipBuilder.h"

namespace ravo {
namespace {

namespace fs = std::filesystem;
using Kind = SafeZipError::Kind;
using testing::buildZip;
using testing::TemporaryDirectory;
using testing::ZipEntrySpec;
using testing::ZipSpec;

ZipEntrySpec file(std::string name, std::string data = "data") {
  return ZipEntrySpec{.name = std::move(name), .data = std::move(data)};
}
ZipEntrySpec folder(std::string name) {
  return ZipEntrySpec{.name = std::move(name), .method = 0};
}
ZipSpec zipOf(std::vector<ZipEntrySpec> entries) {
  return ZipSpec{.entries = std::move(entries)};
}

std::string le16(std::uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string le32(std::uint32_t v) {
  return le16(v & 0xFFFF) + le16(v >> 16);
}

bool emptyOrAbsent(const fs::path& path) {
  return !fs::exists(fs::symlink_status(path)) || (fs::is_directory(path) && fs::is_empty(path));
}

class SafeZipTest : public ::testing::Test {
 protected:
  fs::path write(const std::string& bytes, const std::string& name = "archive.zip") {
    const fs::path path = dir_ / name;
    testing::writeText(path, bytes);
    return path;
  }
  std::optional<SafeZipError> extractError(const std::string& bytes, const fs::path& to,
                                           const SafeZip::Limits& limits = SafeZip::Limits::imports()) {
    return testing::caughtError<SafeZipError>([&] { (void)SafeZip::extract(write(bytes), to, limits); });
  }
  TemporaryDirectory dir_;
};

TEST_F(SafeZipTest, ExtractsFoldersFilesAndDescriptorsWithTheirModes) {
  ZipEntrySpec stored = file("docs/stored.txt", "stored bytes");
  stored.method = 0;
  ZipEntrySpec withDescriptor = file("docs/deep/descriptor.md", std::string(200'000, 'x'));
  withDescriptor.flags |= 0x0008;
  ZipEntrySpec bareDescriptor = file("bare.txt", "no signature");
  bareDescriptor.flags |= 0x0008;
  bareDescriptor.descriptorSignature = false;
  ZipEntrySpec empty = file("empty", "");
  empty.method = 0;
  const std::string bytes = buildZip(zipOf(
      {folder("docs/"), stored, withDescriptor, bareDescriptor, empty, folder("docs/later/"), file("Ünï.txt", "é")}));

  const mode_t mask = ::umask(022);
  ::umask(mask);
  const fs::path to = dir_ / "new" / "out";
  const auto paths = SafeZip::extract(write(bytes), to, SafeZip::Limits::imports());
  EXPECT_EQ(paths, (std::vector<std::string>{"docs", "docs/stored.txt", "docs/deep/descriptor.md", "bare.txt", "empty",
                                             "docs/later", "Ünï.txt"}));
  EXPECT_EQ(testing::readText(to / "docs" / "stored.txt"), "stored bytes");
  EXPECT_EQ(testing::readText(to / "docs" / "deep" / "descriptor.md"), std::string(200'000, 'x'));
  EXPECT_EQ(testing::readText(to / "bare.txt"), "no signature");
  EXPECT_EQ(testing::readText(to / "empty"), "");
  EXPECT_TRUE(fs::is_directory(to / "docs" / "later"));
  EXPECT_EQ(testing::readText(to / "Ünï.txt"), "é");
  struct stat status {};
  ASSERT_EQ(::stat(to.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u & ~mask);
  ASSERT_EQ(::stat((to / "docs" / "deep").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0755u & ~mask);
  ASSERT_EQ(::stat((to / "bare.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u & ~mask);

  // The empty archive: a lone end record.
  const fs::path emptyTo = dir_ / "empty-out";
  EXPECT_TRUE(SafeZip::extract(write(buildZip(ZipSpec{}), "empty.zip"), emptyTo, SafeZip::Limits::imports()).empty());
  EXPECT_TRUE(fs::is_directory(emptyTo) && fs::is_empty(emptyTo));
}

TEST_F(SafeZipTest, HostileArchivesAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    const char* name;
    std::function<std::string()> bytes;
    SafeZipError error;
  };
  auto one = [](ZipEntrySpec entry) { return [entry] { return buildZip(zipOf({entry})); }; };
  auto with = [](std::function<void(ZipEntrySpec&)> change, std::string name = "a.txt") {
    ZipEntrySpec entry = file(std::move(name));
    change(entry);
    return entry;
  };
  auto spec = [](std::function<void(ZipSpec&)> change) {
    return [change] {
      ZipSpec s = zipOf({file("a.txt"), file("b.txt")});
      change(s);
      return buildZip(s);
    };
  };
  auto raw = [](std::string bytes) { return [bytes] { return bytes; }; };
  const std::string aZip = buildZip(zipOf({file("a.txt")}));
  const std::string nested = buildZip(zipOf({file("b.txt", "inner")}));  // a whole zip, used as data
  const std::string innerLocal = nested.substr(0, nested.find(std::string("PK\x01\x02", 4)));

  const Case cases[] = {
      // Zip-slip and unsafe names.
      {"parent part", one(file("a/../../b")), SafeZipError::unsafePath("..")},
      {"dot part", one(file("./a")), SafeZipError::unsafePath("..")},
      {"absolute", one(file("/etc/x")), SafeZipError::unsafePath("absolute")},
      {"drive letter", one(file("C:x")), SafeZipError::unsafePath("drive letter")},
      {"backslash", one(file("a\\..\\b")), SafeZipError::unsafePath("backslash")},
      {"empty part", one(file("a//b")), SafeZipError::unsafePath("empty part")},
      {"control character", one(file("a\tb")), SafeZipError::unsafePath("control character")},
      {"C1 control", one(file("a\xc2\x85")), SafeZipError::unsafePath("control character")},
      {"not UTF-8", one(file("caf\xe9")), SafeZipError::unsafePath("not UTF-8")},
      {"empty name", one(file("")), SafeZipError::unsafePath("empty")},
      {"name over the limit", one(file(std::string(1025, 'n'))), SafeZipError::unsafePath("too long")},
      {"part over 255 bytes", one(file(std::string(256, 'p'))), SafeZipError::unsafePath("too long")},
      // Links, devices and other special entries.
      {"unix link", one(with([](auto& e) { e.externalAttributes = 0120777u << 16; })), SafeZipError(Kind::symbolicLink)},
      {"reparse point", one(with([](auto& e) { e.host = 10, e.externalAttributes = 0x400; })),
       SafeZipError(Kind::symbolicLink)},
      {"character device", one(with([](auto& e) { e.externalAttributes = 020644u << 16; })),
       SafeZipError(Kind::specialFile)},
      {"fifo", one(with([](auto& e) { e.externalAttributes = 010644u << 16; })), SafeZipError(Kind::specialFile)},
      {"MS-DOS device", one(with([](auto& e) { e.host = 0, e.externalAttributes = 0x40; })),
       SafeZipError(Kind::specialFile)},
      {"volume label", one(with([](auto& e) { e.host = 0, e.externalAttributes = 0x08; })),
       SafeZipError(Kind::specialFile)},
      {"folder typed as a file", one(with([](auto& e) { e.externalAttributes = 0100644u << 16; }, "d/")),
       SafeZipError(Kind::specialFile)},
      // Duplicates and collisions.
      {"same name twice", [] { return buildZip(zipOf({file("a.txt"), file("a.txt")})); },
       SafeZipError(Kind::duplicateName)},
      {"case collision", [] { return buildZip(zipOf({file("Readme.md"), file("README.md")})); },
       SafeZipError(Kind::nameCollision)},
      {"folder case collision", [] { return buildZip(zipOf({file("a/b"), file("A/c")})); },
       SafeZipError(Kind::nameCollision)},
      {"NFC and NFD", [] { return buildZip(zipOf({file("caf\xc3\xa9"), file("cafe\xcc\x81")})); },
       SafeZipError(Kind::nameCollision)},
      {"file under a file", [] { return buildZip(zipOf({file("a"), file("a/b")})); },
       SafeZipError(Kind::nameCollision)},
      {"folder entry twice spelled apart", [] { return buildZip(zipOf({folder("a/"), folder("A/")})); },
       SafeZipError(Kind::nameCollision)},
      // Features we do not take.
      {"ZIP64 extra field", one(with([](auto& e) { e.centralExtra = le16(1) + le16(8) + std::string(8, '\0'); })),
       SafeZipError(Kind::zip64)},
      {"ZIP64 sizes", one(with([](auto& e) { e.size = 0xFFFFFFFF; })), SafeZipError(Kind::zip64)},
      {"ZIP64 count", spec([](auto& s) { s.recordsOnDisk = s.totalRecords = 0xFFFF; }), SafeZipError(Kind::zip64)},
      {"disk number", spec([](auto& s) { s.disk = 1; }), SafeZipError(Kind::multiDisk)},
      {"records split over disks", spec([](auto& s) { s.recordsOnDisk = 1; }), SafeZipError(Kind::multiDisk)},
      {"entry on another disk", one(with([](auto& e) { e.diskStart = 1; })), SafeZipError(Kind::multiDisk)},
      {"encrypted", one(with([](auto& e) { e.flags |= 1; })), SafeZipError(Kind::encrypted)},
      {"strong encryption", one(with([](auto& e) { e.flags |= 0x40; })), SafeZipError(Kind::encrypted)},
      {"masked headers", one(with([](auto& e) { e.flags |= 0x2000; })), SafeZipError(Kind::encrypted)},
      {"patched data flag", one(with([](auto& e) { e.flags |= 0x20; })), SafeZipError(Kind::unsupportedFlags, 0x20)},
      {"method 12", one(with([](auto& e) { e.method = 12; })), SafeZipError(Kind::unsupportedMethod, 12)},
      {"creator 5", one(with([](auto& e) { e.host = 5; })), SafeZipError(Kind::unsupportedCreator, 5)},
      // Headers that disagree, false sizes, descriptors.
      {"local name", one(with([](auto& e) { e.localName = "b.txt"; })), SafeZipError::localHeaderMismatch("name")},
      {"local flags", one(with([](auto& e) { e.localFlags = 0; })), SafeZipError::localHeaderMismatch("flags")},
      {"local method", one(with([](auto& e) { e.localMethod = 0; })), SafeZipError::localHeaderMismatch("method")},
      {"local size", one(with([](auto& e) { e.localSize = 99; })), SafeZipError::localHeaderMismatch("sizes")},
      {"stored sizes differ", one(with([](auto& e) { e.method = 0, e.size = 3; })), SafeZipError(Kind::sizeMismatch)},
      {"descriptor mismatch", one(with([](auto& e) { e.flags |= 8, e.descriptor = le32(0x08074b50) + le32(1) + le32(2) + le32(3); })),
       SafeZipError(Kind::dataDescriptorMismatch)},
      {"compressed size past the directory", one(with([](auto& e) { e.compressedSize = 5000; })),
       SafeZipError::damaged("an entry lies outside the archive")},
      {"folder with data", one(with([](auto& e) { e.method = 0, e.data = "x"; }, "d/")),
       SafeZipError::damaged("a folder entry holds data")},
      {"damaged extra field", one(with([](auto& e) { e.centralExtra = le16(0x5455) + le16(40); })),
       SafeZipError::damaged("an extra field is damaged")},
      // Layout: prefix, gaps, overlaps, spare bytes, end records.
      {"prefix", spec([](auto& s) { s.prefix = "MZ stub"; }), SafeZipError(Kind::layoutMismatch)},
      {"gap between entries", spec([](auto& s) { s.entries[0].after = "hidden"; }), SafeZipError(Kind::layoutMismatch)},
      {"overlap",
       [&] {
         // a.txt's stored data is a whole local record of b.txt, and b.txt's
         // central record points into it.
         ZipEntrySpec outer = file("a.txt", innerLocal);
         outer.method = 0;
         ZipEntrySpec inner = file("b.txt", "inner");
         inner.localOffset = 30 + 5;
         return buildZip(zipOf({outer, inner}));
       },
       SafeZipError(Kind::layoutMismatch)},
      {"spare directory bytes", spec([](auto& s) { s.directoryTail = "xx"; }), SafeZipError(Kind::directoryNotAtEnd)},
      {"directory offset off", spec([](auto& s) { s.directoryOffset = 3; }), SafeZipError(Kind::directoryNotAtEnd)},
      {"second end record in the comment", spec([](auto& s) { s.comment = "xx" + le32(0x06054b50) + "yy"; }),
       SafeZipError(Kind::multipleEndRecords)},
      {"21 bytes", raw(std::string(21, '\0')), SafeZipError(Kind::notAZip)},
      {"comment length past the end", raw(aZip.substr(0, aZip.size() - 2) + le16(5)), SafeZipError(Kind::notAZip)},
      {"truncated", raw(aZip.substr(0, aZip.size() - 10)), SafeZipError(Kind::notAZip)},
      {"truncated directory", spec([](auto& s) { s.directorySize = 10, s.directoryTail = std::string(); }),
       SafeZipError(Kind::directoryNotAtEnd)},
      // Limits and bombs declared up front.
      {"entry over the limit", one(with([](auto& e) { e.size = 536'870'913; })),
       SafeZipError(Kind::entryTooLarge, 536'870'912)},
      {"total over the limit",
       [] {
         ZipSpec s;
         for (int i = 0; i < 3; ++i) {
           ZipEntrySpec e = file("f" + std::to_string(i));
           e.size = 400'000'000;
           s.entries.push_back(e);
         }
         return buildZip(s);
       },
       SafeZipError(Kind::totalTooLarge, 1'073'741'824)},
      {"too deep",
       one(file([] {
         std::string name = "p";
         for (int i = 0; i < 64; ++i) name += "/p";
         return name;
       }())),
       SafeZipError(Kind::tooDeep, 64)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path to = dir_ / "out";
    const auto error = extractError(c.bytes(), to);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, c.error) << error->description();
    EXPECT_FALSE(fs::exists(fs::symlink_status(to)));
  }
}

TEST_F(SafeZipTest, CountLimitsOfEntriesAndFolders) {
  SafeZip::Limits limits = SafeZip::Limits::imports();
  limits.maxEntries = 2;
  limits.maxFolders = 2;
  EXPECT_EQ(extractError(buildZip(zipOf({file("a"), file("b"), file("c")})), dir_ / "o1", limits),
            SafeZipError(Kind::tooManyEntries, 2));
  EXPECT_EQ(extractError(buildZip(zipOf({file("x/y/z/f")})), dir_ / "o2", limits),
            SafeZipError(Kind::tooManyFolders, 2));
  // An explicit folder beside its files is one folder, in either order.
  EXPECT_EQ(extractError(buildZip(zipOf({folder("a/"), file("a/b.txt")})), dir_ / "o3", limits), std::nullopt);
  EXPECT_EQ(extractError(buildZip(zipOf({file("a/b.txt"), folder("a/")})), dir_ / "o4", limits), std::nullopt);
}

TEST_F(SafeZipTest, DataThatBetraysItsHeaderIsRemovedAgain) {
  ZipEntrySpec bomb = file("bomb", std::string(10'000'000, '\0'));
  bomb.size = 1000;
  ZipEntrySpec badCrc = file("bad", "");
  badCrc.method = 0;
  badCrc.crc = 1;
  ZipEntrySpec trailing = file("trailing", "abc");
  trailing.compressed = testing::deflateRaw("abc") + "junk";
  ZipEntrySpec cut = file("cut", std::string(100'000, 'q') + "tail");
  const std::string full = testing::deflateRaw(cut.data);
  cut.compressed = full.substr(0, full.size() / 2);
  ZipEntrySpec garbage = file("garbage", "abc");
  garbage.compressed = "\xff\xff\xff\xff";
  struct Case {
    const char* name;
    ZipEntrySpec entry;
    SafeZipError error;
  };
  const Case cases[] = {
      {"deflate bomb", bomb, SafeZipError(Kind::sizeMismatch)},
      {"checksum", badCrc, SafeZipError(Kind::crcMismatch)},
      {"data after the stream", trailing, SafeZipError::damaged("data follows the compressed stream")},
      {"stream cut off", cut, SafeZipError::damaged("the compressed data is truncated")},
      {"not deflate", garbage, SafeZipError::damaged("the compressed data is damaged")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string bytes = buildZip(zipOf({file("first/ok.txt"), c.entry}));
    const fs::path fresh = dir_ / "fresh";
    EXPECT_EQ(extractError(bytes, fresh), c.error);
    EXPECT_FALSE(fs::exists(fresh));
    const fs::path existing = dir_ / "existing";
    fs::create_directories(existing);
    EXPECT_EQ(extractError(bytes, existing), c.error);
    EXPECT_TRUE(fs::is_directory(existing) && fs::is_empty(existing));
  }
}

TEST_F(SafeZipTest, TheExtractionFolderMustBeEmptyAndReal) {
  const std::string bytes = buildZip(zipOf({file("a.txt")}));
  testing::writeText(dir_ / "full" / "keep", "keep");
  fs::create_directories(dir_ / "empty-target");
  fs::create_symlink(dir_ / "empty-target", dir_ / "link");
  testing::writeText(dir_ / "plain-file", "x");
  struct Case {
    fs::path to;
    SafeZipError error;
  };
  const Case cases[] = {
      {dir_ / "full", SafeZipError(Kind::destinationNotEmpty)},
      {dir_ / "link", SafeZipError(Kind::destinationNotEmpty)},
      {dir_ / "plain-file", SafeZipError(Kind::destinationNotEmpty)},
      {dir_ / "x" / "..", SafeZipError::writeFailed(EINVAL)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.to.string());
    EXPECT_EQ(extractError(bytes, c.to), c.error);
  }
  EXPECT_EQ(testing::readText(dir_ / "full" / "keep"), "keep");
  EXPECT_TRUE(fs::is_empty(dir_ / "empty-target"));
  EXPECT_EQ(testing::readText(dir_ / "plain-file"), "x");
}

TEST_F(SafeZipTest, AFolderTurnedIntoALinkMidwayIsNeverWrittenThrough) {
  const std::string bytes = buildZip(zipOf({file("sub/first.txt"), file("sub/second.txt")}));
  const fs::path to = dir_ / "out";
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside);
  SafeZip::testing::setBeforeEntryHook([&](std::size_t index) {
    if (index == 1) {
      fs::rename(to / "sub", dir_ / "moved-away");
      fs::create_symlink(outside, to / "sub");
    }
  });
  const auto error = extractError(bytes, to);
  SafeZip::testing::setBeforeEntryHook({});
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, Kind::writeFailed);
  EXPECT_TRUE(error->code() == ELOOP || error->code() == ENOTDIR) << error->code();
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_FALSE(fs::exists(fs::symlink_status(to)));
}

TEST_F(SafeZipTest, DeclaredSizesBeyondTheFreeSpaceAreRefused) {
  ZipSpec s;
  for (int i = 0; i < 1000; ++i) {
    ZipEntrySpec e = file("f" + std::to_string(i), "");
    e.size = 0xFFFFFFFE;
    s.entries.push_back(e);
  }
  SafeZip::Limits limits = SafeZip::Limits::bulkImports();
  limits.maxTotalBytes = UINT64_MAX;
  const auto error = extractError(buildZip(s), dir_ / "out", limits);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, Kind::notEnoughSpace);
  EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST(SafeZipErrorTest, Descriptions) {
  const std::pair<SafeZipError, std::string> cases[] = {
      {SafeZipError(Kind::entryTooLarge, 536'870'912), "an entry is larger than 512 MB"},
      {SafeZipError(Kind::totalTooLarge, 21'474'836'480), "the archive expands to more than 20480 MB"},
      {SafeZipError(Kind::entryTooLarge, 1000), "an entry is larger than 1000 bytes"},
      {SafeZipError(Kind::unsupportedFlags, 0xD7B0 & 0x1010), "the archive uses unsupported options (flags 0x1010)"},
      {SafeZipError::cleanupFailed(SafeZipError(Kind::crcMismatch)),
       "an entry's data does not match its checksum; its partly extracted files could not all be removed"},
      {SafeZipError::writeFailed(22), "the archive could not be extracted (errno 22)"},
  };
  for (const auto& [error, text] : cases) {
    EXPECT_EQ(error.description(), text);
  }
}

}  // namespace
}  // namespace ravo
