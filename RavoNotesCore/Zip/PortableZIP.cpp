#include "RavoNotesCore/Zip/PortableZIP.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <vector>

#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Support/UniqueDescriptor.h"
#include "RavoNotesCore/TemporaryFiles/TemporaryTree.h"
#include "RavoNotesCore/Zip/SafeZip.h"
#include "RavoNotesCore/Zip/internal/ZipFormat.h"

namespace ravo::PortableZIP {

namespace {

using zipformat::stepBytes;
constexpr std::uint64_t max32 = 0xFFFFFFFF;
constexpr int folderFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;
// Past this size a file's local header carries ZIP64 sizes, leaving room
// for deflate's growth on incompressible data.
constexpr std::uint64_t localZip64From = 0xF0000000;

[[noreturn]] void throwErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

void checkCancelled(const IsCancelled& isCancelled) {
  if (isCancelled && isCancelled()) throw CancellationError();
}

std::uint64_t remainder(const Limits& limits, std::uint64_t total) {
  return limits.totalBytes - std::min(limits.totalBytes, total);
}

void put16(std::string& out, std::uint64_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}
void put32(std::string& out, std::uint64_t value) {
  put16(out, value & 0xFFFF);
  put16(out, (value >> 16) & 0xFFFF);
}
void put64(std::string& out, std::uint64_t value) {
  put32(out, value & max32);
  put32(out, value >> 32);
}

// MS-DOS time and date of a modification time (local time, from 1980).
std::pair<std::uint16_t, std::uint16_t> dosTime(std::time_t when) {
  std::tm parts{};
  if (::localtime_r(&when, &parts) == nullptr || parts.tm_year < 80) {
    return {0, (1 << 5) | 1};  // 1980-01-01 00:00
  }
  const auto time = static_cast<std::uint16_t>((parts.tm_hour << 11) | (parts.tm_min << 5) | (parts.tm_sec / 2));
  const auto date = static_cast<std::uint16_t>(((std::min(parts.tm_year, 207) - 80) << 9) | ((parts.tm_mon + 1) << 5) |
                                               parts.tm_mday);
  return {time, date};
}

// The archive file being written: buffered appends, with patches of earlier
// bytes (the local header's sizes, once the data is through).
class ArchiveWriter {
 public:
  explicit ArchiveWriter(int fd) : fd_(fd) { buffer_.reserve(stepBytes * 2); }
  void append(const void* data, std::size_t size) {
    buffer_.append(static_cast<const char*>(data), size);
    offset_ += size;
    if (buffer_.size() >= stepBytes) flush();
  }
  void append(const std::string& data) { append(data.data(), data.size()); }
  void patch(std::uint64_t at, const std::string& data) {
    flush();
    std::size_t done = 0;
    while (done < data.size()) {
      const ssize_t wrote = ::pwrite(fd_, data.data() + done, data.size() - done, static_cast<off_t>(at + done));
      if (wrote < 0) {
        if (errno == EINTR) continue;
        throwErrno("write");
      }
      done += static_cast<std::size_t>(wrote);
    }
  }
  void flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        throwErrno("write");
      }
      done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
  }
  [[nodiscard]] std::uint64_t offset() const { return offset_; }

 private:
  int fd_;
  std::string buffer_;
  std::uint64_t offset_ = 0;
};

struct Written {
  std::string name;  // as stored, a folder's with its "/"
  bool folder = false;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
  std::uint16_t time = 0;
  std::uint16_t date = 0;
};

struct Deflater {
  z_stream stream{};
  bool started = false;
  ~Deflater() {
    if (started) deflateEnd(&stream);
  }
};

class TreeWriter {
 public:
  TreeWriter(ArchiveWriter& out, const Limits& limits, const IsCancelled& isCancelled)
      : out_(out), limits_(limits), isCancelled_(isCancelled) {}

  void addFolder(int folder, const std::string& prefix) {
    std::vector<std::string> names;
    try {
      names = TemporaryTree::list(folder);
    } catch (const TemporaryTree::ListingFailure& failure) {
      throw std::system_error(failure.code, std::generic_category(), "list");
    }
    // Plain text order: canonically equal names together, then by scalars
    // (UTF-8 byte order of the composed form); the raw bytes break ties.
    std::vector<std::pair<std::string, std::string>> sorted;
    sorted.reserve(names.size());
    for (auto& name : names) sorted.emplace_back(unicode::nfc(name), std::move(name));
    std::sort(sorted.begin(), sorted.end());
    for (const auto& [key, name] : sorted) {
      checkCancelled(isCancelled_);
      if (++count_ > limits_.entries) throw Failure(Failure::Kind::limitExceeded);
      struct stat status {};
      if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) throwErrno("stat");
      if (S_ISLNK(status.st_mode)) throw Failure(Failure::Kind::symbolicLink);
      const std::string path = validatedPath(prefix + name);
      const auto [time, date] = dosTime(status.st_mtime);
      if (S_ISDIR(status.st_mode)) {
        UniqueDescriptor child(::openat(folder, name.c_str(), folderFlags));
        if (!child) {
          if (errno == ELOOP) throw Failure(Failure::Kind::symbolicLink);
          throwErrno("open");
        }
        addEntry(Written{path + "/", true, 0, 0, 0, 0, time, date}, -1);
        addFolder(child.get(), path + "/");
        continue;
      }
      if (!S_ISREG(status.st_mode) || status.st_size < 0) throw Failure(Failure::Kind::unsafePath);
      const auto size = static_cast<std::uint64_t>(status.st_size);
      if (size > 0 && size > limits_.fileBytes) throw Failure(Failure::Kind::limitExceeded);
      if (size > remainder(limits_, total_)) throw Failure(Failure::Kind::limitExceeded);
      UniqueDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
      if (!file) {
        if (errno == ELOOP) throw Failure(Failure::Kind::symbolicLink);
        throwErrno("open");
      }
      total_ += size;
      addEntry(Written{path, false, 0, 0, size, 0, time, date}, file.get());
    }
  }

  void finish() {
    const std::uint64_t directoryOffset = out_.offset();
    for (const auto& entry : written_) {
      std::string extra;
      const bool bigSize = entry.size >= max32, bigCompressed = entry.compressedSize >= max32,
                 bigOffset = entry.offset >= max32;
      if (bigSize || bigCompressed || bigOffset) {
        std::string values;
        if (bigSize) put64(values, entry.size);
        if (bigCompressed) put64(values, entry.compressedSize);
        if (bigOffset) put64(values, entry.offset);
        put16(extra, 0x0001);
        put16(extra, values.size());
        extra += values;
      }
      std::string record;
      put32(record, zipformat::centralHeaderSignature);
      put16(record, (3 << 8) | 45);  // made on Unix, by a ZIP64-aware writer
      put16(record, extra.empty() ? 20 : 45);
      put16(record, 0x0800);  // names are UTF-8
      put16(record, entry.folder ? 0 : 8);
      put16(record, entry.time);
      put16(record, entry.date);
      put32(record, entry.crc);
      put32(record, bigCompressed ? max32 : entry.compressedSize);
      put32(record, bigSize ? max32 : entry.size);
      put16(record, entry.name.size());
      put16(record, extra.size());
      put16(record, 0);  // comment
      put16(record, 0);  // disk
      put16(record, 0);  // internal attributes
      put32(record, entry.folder ? ((040755u << 16) | 0x10u) : (0100644u << 16));
      put32(record, bigOffset ? max32 : entry.offset);
      record += entry.name;
      record += extra;
      out_.append(record);
    }
    const std::uint64_t directorySize = out_.offset() - directoryOffset;
    const std::uint64_t count = written_.size();
    const bool zip64 = count >= 0xFFFF || directorySize >= max32 || directoryOffset >= max32;
    std::string end;
    if (zip64) {
      const std::uint64_t recordOffset = out_.offset();
      put32(end, zipformat::zip64EndRecordSignature);
      put64(end, 44);  // the record's size after this field
      put16(end, (3 << 8) | 45);
      put16(end, 45);
      put32(end, 0);
      put32(end, 0);
      put64(end, count);
      put64(end, count);
      put64(end, directorySize);
      put64(end, directoryOffset);
      put32(end, zipformat::zip64LocatorSignature);
      put32(end, 0);
      put64(end, recordOffset);
      put32(end, 1);
    }
    put32(end, zipformat::endRecordSignature);
    put16(end, 0);
    put16(end, 0);
    put16(end, std::min<std::uint64_t>(count, 0xFFFF));
    put16(end, std::min<std::uint64_t>(count, 0xFFFF));
    put32(end, std::min(directorySize, max32));
    put32(end, std::min(directoryOffset, max32));
    put16(end, 0);
    out_.append(end);
    out_.flush();
  }

 private:
  // Writes the local header and, for a file open at `fd`, its deflated data,
  // then patches the header's CRC and sizes.
  void addEntry(Written entry, int fd) {
    entry.offset = out_.offset();
    const bool zip64 = !entry.folder && entry.size >= localZip64From;
    std::string header;
    put32(header, zipformat::localHeaderSignature);
    put16(header, zip64 ? 45 : 20);
    put16(header, 0x0800);
    put16(header, entry.folder ? 0 : 8);
    put16(header, entry.time);
    put16(header, entry.date);
    const std::size_t triple = header.size();
    put32(header, 0);
    put32(header, zip64 ? max32 : 0);
    put32(header, zip64 ? max32 : 0);
    put16(header, entry.name.size());
    put16(header, zip64 ? 20 : 0);
    header += entry.name;
    const std::size_t zip64Values = header.size() + 4;
    if (zip64) {
      put16(header, 0x0001);
      put16(header, 16);
      put64(header, 0);
      put64(header, 0);
    }
    out_.append(header);
    if (!entry.folder) {
      deflateFile(fd, entry);
      std::string values;
      put32(values, entry.crc);
      if (zip64) {
        out_.patch(entry.offset + triple, values);
        values.clear();
        put64(values, entry.size);
        put64(values, entry.compressedSize);
        out_.patch(entry.offset + zip64Values, values);
      } else {
        if (entry.compressedSize >= max32) throw Failure(Failure::Kind::limitExceeded);
        put32(values, entry.compressedSize);
        put32(values, entry.size);
        out_.patch(entry.offset + triple, values);
      }
    }
    written_.push_back(std::move(entry));
  }

  void deflateFile(int fd, Written& entry) {
    Deflater deflater;
    if (deflateInit2(&deflater.stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw std::system_error(ENOMEM, std::generic_category(), "deflate");
    }
    deflater.started = true;
    z_stream& z = deflater.stream;
    auto input = std::make_unique_for_overwrite<unsigned char[]>(stepBytes);
    auto output = std::make_unique_for_overwrite<unsigned char[]>(stepBytes);
    const std::uint64_t start = out_.offset();
    std::uint64_t read = 0;
    std::uint32_t crc = 0;
    bool done = false;
    while (!done) {
      checkCancelled(isCancelled_);
      // The size taken from the listing is the file's size in the archive;
      // a file that changes while it is read is an error, not a torn entry.
      const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(stepBytes, entry.size - read));
      std::size_t got = 0;
      while (got < want) {
        const ssize_t n = ::read(fd, input.get() + got, want - got);
        if (n < 0) {
          if (errno == EINTR) continue;
          throwErrno("read");
        }
        if (n == 0) throw std::system_error(EIO, std::generic_category(), "the file shrank while it was archived");
        got += static_cast<std::size_t>(n);
      }
      read += got;
      crc = static_cast<std::uint32_t>(crc32_z(crc, input.get(), got));
      const bool last = read == entry.size;
      z.next_in = input.get();
      z.avail_in = static_cast<uInt>(got);
      int status = Z_OK;
      do {
        z.next_out = output.get();
        z.avail_out = static_cast<uInt>(stepBytes);
        status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        if (status == Z_STREAM_ERROR) throw std::system_error(EIO, std::generic_category(), "deflate");
        out_.append(output.get(), stepBytes - z.avail_out);
      } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
      done = last;
    }
    entry.crc = crc;
    entry.compressedSize = out_.offset() - start;
  }

  ArchiveWriter& out_;
  const Limits& limits_;
  const IsCancelled& isCancelled_;
  std::int64_t count_ = 0;
  std::uint64_t total_ = 0;
  std::vector<Written> written_;
};

struct CheckedEntry {
  SafeZip::Entry entry;  // path and components filled from the checked path
};

SafeZipError::Kind kindOf(const SafeZipError& error) {
  return error.kind;
}

// Turns the reader's and writer's own refusals into this module's failures;
// everything else passes on.
[[noreturn]] void rethrowMapped(const SafeZipError& error) {
  switch (kindOf(error)) {
    case SafeZipError::Kind::tooManyEntries:
    case SafeZipError::Kind::entryTooLarge:
    case SafeZipError::Kind::totalTooLarge:
    case SafeZipError::Kind::directoryTooLarge:
      throw Failure(Failure::Kind::limitExceeded);
    case SafeZipError::Kind::sizeMismatch:
    case SafeZipError::Kind::crcMismatch:
      throw Failure(Failure::Kind::invalidChecksum);
    case SafeZipError::Kind::destinationNotEmpty:
      throw Failure(Failure::Kind::nonemptyDestination);
    case SafeZipError::Kind::writeFailed:
      throw std::system_error(error.code(), std::generic_category(), "extract");
    default:
      throw error;
  }
}

struct OpenArchive {
  UniqueDescriptor fd;
  std::uint64_t size = 0;
};

OpenArchive openArchive(const std::filesystem::path& archive) {
  OpenArchive open{UniqueDescriptor(::open(archive.c_str(), O_RDONLY | O_CLOEXEC)), 0};
  if (!open.fd) throwErrno("open");
  struct stat status {};
  if (::fstat(open.fd.get(), &status) != 0) throwErrno("stat");
  if (!S_ISREG(status.st_mode)) throw SafeZipError(SafeZipError::Kind::cannotOpen);
  open.size = static_cast<std::uint64_t>(status.st_size);
  return open;
}

std::vector<SafeZip::Entry> checkedEntries(const OpenArchive& archive, const Limits& limits) {
  SafeZip::Limits structure;
  structure.maxEntries = INT64_MAX;
  structure.maxEntryBytes = UINT64_MAX;
  structure.maxTotalBytes = UINT64_MAX;
  structure.maxNameBytes = INT64_MAX;
  structure.maxDirectoryBytes = 536'870'912;
  structure.maxFolders = INT64_MAX;
  structure.maxDepth = INT64_MAX;
  std::vector<SafeZip::Entry> entries;
  try {
    entries = zipformat::readArchive(archive.fd.get(), archive.size,
                                     zipformat::ReadPolicy{structure, std::nullopt, true, false});
  } catch (const SafeZipError& error) {
    rethrowMapped(error);
  }
  std::set<std::string> seen;
  std::set<std::string> fileKeys;
  std::uint64_t total = 0;
  std::int64_t accepted = 0;
  for (auto& entry : entries) {
    if (accepted == limits.entries) throw Failure(Failure::Kind::limitExceeded);
    const std::uint32_t unixType = (entry.externalAttributes >> 16) & 0xF000;
    if ((entry.hostSystem == 3 && unixType == 0xA000) || (entry.externalAttributes & 0x400)) {
      throw Failure(Failure::Kind::symbolicLink);
    }
    if (entry.isDirectory && entry.size != 0) throw Failure(Failure::Kind::unsafePath);
    entry.path = validatedPath(entry.nameBytes);
    std::string key = unicode::lowercased(unicode::nfc(entry.path));
    if (!seen.insert(key).second) throw Failure(Failure::Kind::duplicatePath);
    if (!entry.isDirectory) fileKeys.insert(key);
    if (entry.size > limits.fileBytes) throw Failure(Failure::Kind::limitExceeded);
    if (entry.size > remainder(limits, total)) throw Failure(Failure::Kind::limitExceeded);
    total += entry.size;
    entry.components.clear();
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = entry.path.find('/', start);
      entry.components.push_back(entry.path.substr(start, slash == std::string::npos ? slash : slash - start));
      if (slash == std::string::npos) break;
      start = slash + 1;
    }
    ++accepted;
  }
  for (const auto& key : seen) {
    for (std::size_t slash = key.rfind('/'); slash != std::string::npos && slash > 0;
         slash = key.rfind('/', slash - 1)) {
      if (fileKeys.contains(key.substr(0, slash))) throw Failure(Failure::Kind::duplicatePath);
    }
  }
  return entries;
}

}  // namespace

std::string Failure::description() const {
  switch (kind) {
    case Kind::unsafePath:
      return "the archive holds an unsafe path";
    case Kind::duplicatePath:
      return "the archive names one path twice";
    case Kind::symbolicLink:
      return "symbolic links cannot be archived";
    case Kind::limitExceeded:
      return "the archive passes its limits";
    case Kind::invalidChecksum:
      return "an archive entry does not match its checksum";
    case Kind::nonemptyDestination:
      return "the extraction folder is not empty";
  }
  return "the archive could not be processed";
}

std::string validatedPath(std::string_view path) {
  const Failure unsafe(Failure::Kind::unsafePath);
  if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) throw unsafe;
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x20) throw unsafe;
  }
  if (path.back() == '/') path.remove_suffix(1);
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part = path.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (part.empty() || part == "." || part == ".." || part.size() > 255) throw unsafe;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return std::string(path);
}

void create(const std::filesystem::path& source, const std::filesystem::path& archive, const Limits& limits,
            const IsCancelled& isCancelled) {
  if (fs::existsNoFollow(archive)) {
    throw FileOperationError(FileOperationError::Kind::writeFileExists, archive);
  }
  std::filesystem::path folder = archive.parent_path();
  if (folder.empty()) folder = ".";
  const std::filesystem::path temporary = folder / (".archive-" + crypto::randomUUID() + ".tmp");
  UniqueDescriptor out;
  try {
    struct stat status {};
    if (::lstat(source.c_str(), &status) != 0) throwErrno("stat");
    if (!S_ISDIR(status.st_mode)) throw Failure(Failure::Kind::symbolicLink);
    UniqueDescriptor root(::open(source.c_str(), folderFlags));
    if (!root) {
      if (errno == ELOOP) throw Failure(Failure::Kind::symbolicLink);
      throwErrno("open");
    }
    out.reset(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!out) throwErrno("create");
    ArchiveWriter writer(out.get());
    TreeWriter tree(writer, limits, isCancelled);
    tree.addFolder(root.get(), "");
    tree.finish();
    if (::fsync(out.get()) != 0) throwErrno("fsync");
    if (::close(out.release()) != 0) throwErrno("close");
    verify(temporary, limits, isCancelled);
    fs::exclusiveRename(temporary, archive);
    // The rename is durable only once the folder is.
    fs::fsyncDirectory(folder);
  } catch (...) {
    out.reset();
    (void)::unlink(temporary.c_str());
    throw;
  }
}

void verify(const std::filesystem::path& archive, const Limits& limits, const IsCancelled& isCancelled) {
  const OpenArchive open = openArchive(archive);
  const std::vector<SafeZip::Entry> entries = checkedEntries(open, limits);
  std::uint64_t total = 0;
  try {
    for (const auto& entry : entries) {
      if (entry.isDirectory) continue;
      zipformat::EntrySink sink(
          entry, UINT64_MAX, limits.totalBytes, total, [&](const char*, std::size_t) { checkCancelled(isCancelled); },
          true);
      zipformat::decodeEntry(entry, open.fd.get(), open.size, sink);
    }
  } catch (const SafeZipError& error) {
    // Data past its declared size breaks the limits as it streams (mapped
    // from entryTooLarge); short data or a wrong CRC is a bad checksum.
    rethrowMapped(error);
  }
}

void extract(const std::filesystem::path& archive, const std::filesystem::path& destination, const Limits& limits,
             const IsCancelled& isCancelled) {
  struct stat status {};
  if (::stat(destination.c_str(), &status) == 0) {
    struct stat linkStatus {};
    if (::lstat(destination.c_str(), &linkStatus) != 0) throwErrno("stat");
    if (!S_ISDIR(linkStatus.st_mode)) throw Failure(Failure::Kind::nonemptyDestination);
    UniqueDescriptor folder(::open(destination.c_str(), folderFlags));
    if (!folder) throwErrno("open");
    std::vector<std::string> names;
    try {
      names = TemporaryTree::list(folder.get());
    } catch (const TemporaryTree::ListingFailure& failure) {
      throw std::system_error(failure.code, std::generic_category(), "list");
    }
    if (!names.empty()) throw Failure(Failure::Kind::nonemptyDestination);
  }
  const OpenArchive open = openArchive(archive);
  const std::vector<SafeZip::Entry> entries = checkedEntries(open, limits);

  std::error_code ignored;
  std::filesystem::create_directories(destination.parent_path(), ignored);
  zipformat::Target target;
  try {
    target = zipformat::openDestination(destination);
  } catch (const SafeZipError& error) {
    rethrowMapped(error);
  }
  try {
    std::uint64_t total = 0;
    for (const auto& entry : entries) {
      checkCancelled(isCancelled);
      zipformat::writeEntry(entry, open.fd.get(), open.size, target.root.get(), limits.fileBytes, limits.totalBytes,
                            total, 0600, false, true, [&] { checkCancelled(isCancelled); });
    }
    // One flush of the file system makes every file and folder written above
    // durable, at the cost of one call instead of one per file.
    if (::syncfs(target.root.get()) != 0) throwErrno("syncfs");
  } catch (...) {
    target.root.reset();
    target.parent.reset();
    (void)TemporaryTree::remove(destination);
    try {
      throw;
    } catch (const SafeZipError& error) {
      if (error.kind == SafeZipError::Kind::entryTooLarge || error.kind == SafeZipError::Kind::totalTooLarge) {
        throw Failure(Failure::Kind::limitExceeded);
      }
      rethrowMapped(error);
    }
  }
}

}  // namespace ravo::PortableZIP
