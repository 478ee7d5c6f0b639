#pragma once
// Pieces of the ZIP reader and writer shared by the hardened extractor and
// the portable archives. The record layouts are PKWARE's (APPNOTE 6.3);
// every number is little-endian.
//
//   local file header     30 bytes + name + extra, signature 0x04034b50
//   [data]                compressedSize bytes
//   [data descriptor]     with flag bit 3: [0x08074b50] crc32 csize usize
//   ... one per entry, tiling the file from offset 0 ...
//   central directory     46 bytes + name + extra + comment per entry, 0x02014b50
//   [ZIP64 end record]    56 bytes, 0x06064b50       (portable archives only)
//   [ZIP64 end locator]   20 bytes, 0x07064b50       (portable archives only)
//   end record            22 bytes + comment, 0x06054b50
//
// A ZIP64 extra field (id 0x0001) holds, in this order, the 64-bit values of
// those of uncompressed size, compressed size and local header offset whose
// 32-bit fields read 0xFFFFFFFF (in a local header: both sizes).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Support/UniqueDescriptor.h"
#include "RavoNotesCore/Zip/SafeZip.h"

namespace ravo::zipformat {

inline constexpr std::uint32_t localHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t centralHeaderSignature = 0x02014b50;
inline constexpr std::uint32_t endRecordSignature = 0x06054b50;
inline constexpr std::uint32_t zip64EndRecordSignature = 0x06064b50;
inline constexpr std::uint32_t zip64LocatorSignature = 0x07064b50;
inline constexpr std::uint32_t descriptorSignature = 0x08074b50;
inline constexpr std::size_t stepBytes = 65'536;

inline std::uint16_t le16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t le64(const unsigned char* p) {
  return static_cast<std::uint64_t>(le32(p)) | (static_cast<std::uint64_t>(le32(p + 4)) << 32);
}

// Reads exactly `count` bytes at `offset`, never past `fileSize`: damaged
// "the archive is truncated" / "the archive could not be read".
void readExactly(int fd, std::uint64_t fileSize, std::uint64_t offset, std::uint64_t count, void* out);

struct ReadPolicy {
  SafeZip::Limits limits;
  std::optional<std::filesystem::path> destination;
  // Portable archives are ours and may need ZIP64; archives from outside never.
  bool allowZip64 = false;
  // Names, paths, attributes and collisions as the hardened extractor checks
  // them. Off, only the structure is checked and the caller applies its own
  // name rules (entries then carry the raw name; path stays empty).
  bool checkNames = true;
};

// The whole structural check: end record, central directory, every local
// header, the tiling of the file. Entries in central directory order.
[[nodiscard]] std::vector<SafeZip::Entry> readArchive(int fd, std::uint64_t size, const ReadPolicy& policy);

// Checks each decoded chunk of one entry against its declared size and the
// limits, runs the CRC and hands it on.
class EntrySink {
 public:
  using Write = std::function<void(const char*, std::size_t)>;
  // Data past the declared size is sizeMismatch, or, with `overrunIsLimit`,
  // entryTooLarge with the declared size (portable archives count it as a
  // breach of their limits).
  EntrySink(const SafeZip::Entry& entry, std::uint64_t maxEntryBytes, std::uint64_t maxTotalBytes, std::uint64_t& total,
            Write write, bool overrunIsLimit = false)
      : entry_(entry),
        maxEntryBytes_(maxEntryBytes),
        maxTotalBytes_(maxTotalBytes),
        total_(total),
        write_(std::move(write)),
        overrunIsLimit_(overrunIsLimit) {}
  void chunk(const char* data, std::size_t size);
  // sizeMismatch or crcMismatch unless the data was exactly as declared.
  void finish() const;

 private:
  const SafeZip::Entry& entry_;
  std::uint64_t maxEntryBytes_;
  std::uint64_t maxTotalBytes_;
  std::uint64_t& total_;
  Write write_;
  bool overrunIsLimit_;
  std::uint64_t written_ = 0;
  std::uint32_t crc_ = 0;
};

// Streams the entry's data (stored or raw deflate) into the sink, then
// finishes it.
void decodeEntry(const SafeZip::Entry& entry, int fd, std::uint64_t fileSize, EntrySink& sink);

// The opened extraction folder.
struct Target {
  UniqueDescriptor parent;
  std::string name;
  UniqueDescriptor root;
  bool created = false;
  dev_t device = 0;
  ino_t inode = 0;
};
[[nodiscard]] Target openDestination(const std::filesystem::path& destination);
// Writes one entry under `root`: folders 0755, files exclusively with
// `fileMode` (flushed to disk with `syncFile`), nothing through a link.
// `perChunk` runs before each chunk is written (a cancellation point).
void writeEntry(const SafeZip::Entry& entry, int archive, std::uint64_t archiveSize, int root,
                std::uint64_t maxEntryBytes, std::uint64_t maxTotalBytes, std::uint64_t& total, mode_t fileMode,
                bool syncFile = false, bool overrunIsLimit = false, const std::function<void()>& perChunk = {});
// Removes everything inside the target, and the folder itself when this
// extraction made it. Throws writeFailed.
void cleanUp(const Target& target);

}  // namespace ravo::zipformat
