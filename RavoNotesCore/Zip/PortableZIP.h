#pragma once
// Portable ZIP archives: folder trees that the system packs itself and reads
// back later (backups, recovery libraries). Not for archives from outside:
// those go through SafeZip.
//
// create walks the source tree in a fixed order (each folder's items sorted
// by name), archives folders as stored entries and files deflated, never
// follows or stores a symbolic link, and keeps to the limits. It writes a
// temporary ".archive-<UUID>.tmp" in the archive's own folder, flushes it,
// reads it back through the checked reader, and only then renames it into
// place and flushes the folder: at any moment the archive's path holds
// nothing or the complete, verified archive.
//
// Archives past the classic limits (65,535 entries, 4 GiB) use ZIP64 records;
// the checked reader accepts them for these archives alone. extract writes
// only into an empty real folder, through no-follow folder descriptors, files
// 0600, and removes the folder again when anything fails; every check of the
// entries runs before the folder is made.
//
// Stateless and synchronous on the caller's thread. The optional cancellation
// test is asked before every item and every 64 KiB chunk; a true answer
// throws CancellationError. Errors: PortableZIP::Failure for the conditions
// below, FileOperationError (writeFileExists) when the archive exists,
// std::system_error for the file system, SafeZipError for an archive the
// reader cannot read, CancellationError.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Support/Error.h"

namespace ravo::PortableZIP {

struct Limits {
  std::int64_t entries = 100'000;                // items (files and folders)
  std::uint64_t fileBytes = 536'870'912;         // one file, uncompressed
  std::uint64_t totalBytes = 34'359'738'368ULL;  // all files, uncompressed
  friend bool operator==(const Limits&, const Limits&) = default;
};

class Failure : public Error {
 public:
  enum class Kind {
    unsafePath,           // a path breaks the rules, an item is no file or folder, a folder entry claims data
    duplicatePath,        // two paths equal ignoring case and composition, or a path under a file
    symbolicLink,         // in the source tree (or the source is no real folder), or an entry
    limitExceeded,        // a limit of Limits would be passed
    invalidChecksum,      // an entry's data lacks its declared size or CRC-32
    nonemptyDestination,  // the extraction folder exists and is not an empty real folder
  };
  explicit Failure(Kind kind) : kind(kind) {}
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const Failure& a, const Failure& b) { return a.kind == b.kind; }
  Kind kind;
};

using IsCancelled = std::function<bool()>;

// Packs the contents of folder `source` (the folder itself gets no entry)
// into a new archive at `archive`, which must not exist.
void create(const std::filesystem::path& source, const std::filesystem::path& archive, const Limits& limits,
            const IsCancelled& isCancelled = {});

// Unpacks every entry under `destination` (made with its missing ancestors).
void extract(const std::filesystem::path& archive, const std::filesystem::path& destination, const Limits& limits,
             const IsCancelled& isCancelled = {});

// Reads every file entry back, checking sizes and CRC-32, writing nothing.
void verify(const std::filesystem::path& archive, const Limits& limits, const IsCancelled& isCancelled = {});

// The archive path rules: "/" the only separator; not empty, not absolute, no
// backslash, nothing below U+0020; one trailing "/" dropped; no empty, ".",
// ".." or over-255-byte part. Returns the path without its trailing "/";
// throws Failure(unsafePath).
[[nodiscard]] std::string validatedPath(std::string_view path);

}  // namespace ravo::PortableZIP
