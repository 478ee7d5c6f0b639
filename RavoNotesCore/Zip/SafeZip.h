#pragma once
// The hardened extractor: every archive that comes from outside is unpacked
// by SafeZip::extract and by nothing else.
//
// It trusts nothing in the archive. Before a single byte is written it reads
// the whole central directory and every local header, checks them against
// each other and against the file's length, refuses what it does not need
// (ZIP64, several disks, encryption, unknown flags, methods other than stored
// and deflate, links, devices, names that could leave the extraction folder or
// collide on a case-insensitive file system), checks that the entries tile the
// file exactly, and that the declared sizes fit the free space. Only then does
// it write, relative to folder descriptors opened with O_NOFOLLOW, creating
// files exclusively; after a failure it removes what it wrote.
//
// The format is PKWARE's published one; all numbers little-endian. Our own
// reader over open/fstat/pread and zlib's raw inflate, in 64 KiB steps, so
// memory per extraction is fixed.
//
// Stateless and synchronous on the caller's thread; no cancellation point.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Zip/SafeZipError.h"

namespace ravo::SafeZip {

struct Limits {
  std::int64_t maxEntries = 0;         // central directory records
  std::uint64_t maxEntryBytes = 0;     // uncompressed size of one entry
  std::uint64_t maxTotalBytes = 0;     // sum of the uncompressed sizes
  std::int64_t maxNameBytes = 0;       // one stored name
  std::int64_t maxDirectoryBytes = 0;  // the central directory
  std::int64_t maxFolders = 0;         // distinct folders, named or implied
  std::int64_t maxDepth = 0;           // parts of one path

  // Single notes and small bundles.
  [[nodiscard]] static const Limits& imports();
  // Exports of whole libraries.
  [[nodiscard]] static const Limits& bulkImports();
  [[nodiscard]] static const Limits& backups();
  friend bool operator==(const Limits&, const Limits&) = default;
};

// One checked central directory record.
struct Entry {
  std::string path;                     // the name without a folder's trailing "/"
  std::vector<std::string> components;  // path split on "/"
  std::string nameBytes;                // the name exactly as stored
  bool isDirectory = false;             // the stored name ends in "/"
  std::uint16_t flags = 0;
  std::uint16_t method = 0;  // 0 stored, 8 deflate
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t localOffset = 0;
  std::uint64_t dataStart = 0;  // first data byte, once the local header was checked
  std::uint64_t end = 0;        // past the data and its descriptor, once checked
  std::uint8_t hostSystem = 0;  // high byte of "version made by"
  std::uint32_t externalAttributes = 0;
};

// Unpacks `archive` into `destination`, which must not exist or be an empty
// real folder (its missing ancestors are made). Returns the entries' paths in
// central directory order. Throws SafeZipError; on a throw the folder holds
// nothing of the archive (a folder it made is gone, one that was there is
// empty), unless the removal itself failed, which cleanupFailed reports.
[[nodiscard]] std::vector<std::string> extract(const std::filesystem::path& archive,
                                               const std::filesystem::path& destination, const Limits& limits);

// Reads and checks every record of the archive open at `fd` (`size` bytes,
// from fstat) without extracting anything; `destination` counts towards the
// path length limit. Returns the entries in central directory order with
// dataStart and end filled in. Throws SafeZipError; leaves `fd` open.
[[nodiscard]] std::vector<Entry> readEntries(int fd, std::uint64_t size,
                                             const std::optional<std::filesystem::path>& destination,
                                             const Limits& limits);

namespace testing {
// Called before each entry is written, with its index: lets a test swap a
// folder for a link mid-extraction. Empty to clear. Not for production use.
void setBeforeEntryHook(std::function<void(std::size_t)> hook);
}  // namespace testing

}  // namespace ravo::SafeZip
