#pragma once
// Writes ZIP files byte by byte for tests, hostile ones included: every field
// the readers check can be set apart from the data it describes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::testing {

// Raw DEFLATE (no zlib header), as ZIP method 8 stores it.
[[nodiscard]] std::string deflateRaw(std::string_view data);
[[nodiscard]] std::uint32_t crc32Of(std::string_view data);

struct ZipEntrySpec {
  std::string name;
  std::string data;  // uncompressed
  std::uint16_t method = 8;
  std::uint16_t flags = 0x0800;
  std::uint8_t host = 3;
  // Default: a Unix regular file 0644, or a folder 0755 with the MS-DOS
  // folder bit when the name ends in "/".
  std::optional<std::uint32_t> externalAttributes;
  // Set apart from the data: what the central directory (and, unless
  // overridden, the local header) declares.
  std::optional<std::uint32_t> crc;
  std::optional<std::uint32_t> size;
  std::optional<std::uint32_t> compressedSize;
  std::optional<std::string> compressed;  // the stored bytes instead of the encoded data
  // Local header fields apart from the central directory.
  std::optional<std::string> localName;
  std::optional<std::uint16_t> localFlags;
  std::optional<std::uint16_t> localMethod;
  std::optional<std::uint32_t> localSize;
  // With flag bit 3: the descriptor written after the data (default: the
  // right one with its signature), and the local triple zeroed.
  std::optional<std::string> descriptor;
  bool descriptorSignature = true;
  std::string centralExtra;
  std::string localExtra;
  std::uint16_t diskStart = 0;
  std::optional<std::uint32_t> localOffset;  // points the central record elsewhere
  std::string after;                         // bytes after this entry's data (a gap)
};

struct ZipSpec {
  std::vector<ZipEntrySpec> entries;
  std::string prefix;  // bytes before the first entry
  std::string comment;
  std::optional<std::uint16_t> disk;
  std::optional<std::uint16_t> directoryDisk;
  std::optional<std::uint16_t> recordsOnDisk;
  std::optional<std::uint16_t> totalRecords;
  std::optional<std::uint32_t> directorySize;
  std::optional<std::uint32_t> directoryOffset;
  std::string directoryTail;  // spare bytes after the last central record
};

[[nodiscard]] std::string buildZip(const ZipSpec& spec);
// Shorthand: entries of name and data, deflated, nothing hostile.
[[nodiscard]] std::string buildZip(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace ravo::testing
