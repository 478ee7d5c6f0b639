#pragma once
// ZipArchive: packs an ordered list of named byte blocks into one ZIP archive
// in memory, for the document writers (DOCX packages, EPUB containers).
//
// Every entry is stored uncompressed, with the fixed date 1 January 1980
// 00:00, no extra field, no comment, no data descriptor and no file
// attributes; the classic format only (no ZIP64). The bytes therefore depend
// only on the entries' names, contents and order: the same list always gives
// the same archive. Names are written exactly as given (their UTF-8 bytes, the
// UTF-8 flag clear): no normalisation, no separator conversion, no duplicate
// check. The first entry's local header starts at offset 0, so an EPUB's
// "mimetype" listed first sits at the start of the file.
//
// Layout (all numbers little-endian, PKWARE's record formats):
//   per entry   local header (30 bytes) + name + data
//   per entry   central directory header (46 bytes) + name
//   end record  22 bytes, no comment
//
// Stateless and synchronous; safe from any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::ZipArchive {

struct Entry {
  std::string name;  // UTF-8, written as is
  std::string data;  // the entry's bytes
};

// The archive's bytes. Input past the classic limits (more than 65,535
// entries, a name over 65,535 bytes, an entry, offset or central directory at
// or beyond 4 GiB) throws FileOperationError(writeUnknown): an archive with an
// overflowed field is never returned.
[[nodiscard]] std::string data(const std::vector<Entry>& entries);

}  // namespace ravo::ZipArchive
