#include "RavoNotesCore/Zip/ZipArchive.h"

#include <zlib.h>

#include <limits>

#include "RavoNotesCore/Support/FileOperationError.h"

namespace ravo::ZipArchive {

namespace {

constexpr std::uint32_t localSignature = 0x04034b50;
constexpr std::uint32_t centralSignature = 0x02014b50;
constexpr std::uint32_t endSignature = 0x06054b50;
constexpr std::uint16_t version = 20;      // 2.0, MS-DOS host
constexpr std::uint16_t dosDate = 0x0021;  // 1 January 1980
constexpr std::uint64_t maxField32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t maxField16 = std::numeric_limits<std::uint16_t>::max();

void put16(std::string& out, std::uint64_t value) {
  out.push_back(static_cast<char>(value & 0xff));
  out.push_back(static_cast<char>((value >> 8) & 0xff));
}

void put32(std::string& out, std::uint64_t value) {
  put16(out, value & 0xffff);
  put16(out, (value >> 16) & 0xffff);
}

// A value that must fit a 32-bit field; 0xFFFFFFFF itself would announce a
// ZIP64 record, so it is refused too.
void require32(std::uint64_t value) {
  if (value >= maxField32) throw FileOperationError(FileOperationError::Kind::writeUnknown);
}

std::uint32_t checksum(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes a 32-bit length; feed large blocks in pieces.
  constexpr std::size_t step = 1u << 30;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    const std::size_t count = std::min(step, bytes.size() - at);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + at), static_cast<uInt>(count));
  }
  return static_cast<std::uint32_t>(crc);
}

// The fields shared by both headers from "version needed" to "extra length".
void putCommon(std::string& out, std::uint32_t crc, std::uint64_t size, std::size_t nameLength) {
  put16(out, version);
  put16(out, 0);  // flags
  put16(out, 0);  // stored
  put16(out, 0);  // 00:00:00
  put16(out, dosDate);
  put32(out, crc);
  put32(out, size);  // compressed
  put32(out, size);  // uncompressed
  put16(out, nameLength);
  put16(out, 0);  // extra field length
}

}  // namespace

std::string data(const std::vector<Entry>& entries) {
  if (entries.size() > maxField16) throw FileOperationError(FileOperationError::Kind::writeUnknown);
  std::string output;
  std::string directory;
  for (const Entry& entry : entries) {
    if (entry.name.size() > maxField16) throw FileOperationError(FileOperationError::Kind::writeUnknown);
    require32(entry.data.size());
    const std::uint64_t offset = output.size();
    require32(offset);
    const std::uint32_t crc = checksum(entry.data);

    std::string record;
    record.reserve(30 + entry.name.size() + entry.data.size());
    put32(record, localSignature);
    putCommon(record, crc, entry.data.size(), entry.name.size());
    record += entry.name;
    record += entry.data;
    output += record;

    put32(directory, centralSignature);
    put16(directory, version);  // made by
    putCommon(directory, crc, entry.data.size(), entry.name.size());
    put16(directory, 0);  // comment length
    put16(directory, 0);  // disk number start
    put16(directory, 0);  // internal attributes
    put32(directory, 0);  // external attributes
    put32(directory, offset);
    directory += entry.name;
  }
  const std::uint64_t directoryOffset = output.size();
  require32(directoryOffset);
  require32(directory.size());
  require32(directoryOffset + directory.size());
  output += directory;
  put32(output, endSignature);
  put16(output, 0);  // this disk
  put16(output, 0);  // disk with the directory
  put16(output, entries.size());
  put16(output, entries.size());
  put32(output, directory.size());
  put32(output, directoryOffset);
  put16(output, 0);  // comment length
  return output;
}

}  // namespace ravo::ZipArchive
