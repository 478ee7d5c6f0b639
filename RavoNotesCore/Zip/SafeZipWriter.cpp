// Writing checked entries under the extraction folder, and the extraction run.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>

#include "RavoNotesCore/TemporaryFiles/TemporaryTree.h"
#include "RavoNotesCore/Zip/SafeZip.h"
#include "RavoNotesCore/Zip/internal/ZipFormat.h"

namespace ravo {
namespace zipformat {

using SafeZip::Entry;
using Kind = SafeZipError::Kind;

namespace {

constexpr int folderFlags = O_RDONLY | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

void decodeStored(const Entry& entry, int fd, std::uint64_t fileSize, EntrySink& sink) {
  auto buffer = std::make_unique_for_overwrite<char[]>(stepBytes);
  std::uint64_t position = entry.dataStart;
  std::uint64_t remaining = entry.compressedSize;
  while (remaining > 0) {
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, stepBytes));
    readExactly(fd, fileSize, position, count, buffer.get());
    sink.chunk(buffer.get(), count);
    position += count;
    remaining -= count;
  }
}

struct Inflater {
  z_stream stream{};
  bool started = false;
  ~Inflater() {
    if (started) inflateEnd(&stream);
  }
};

void decodeDeflated(const Entry& entry, int fd, std::uint64_t fileSize, EntrySink& sink) {
  auto input = std::make_unique_for_overwrite<unsigned char[]>(stepBytes);
  auto output = std::make_unique_for_overwrite<unsigned char[]>(stepBytes);
  Inflater inflater;
  if (inflateInit2(&inflater.stream, -MAX_WBITS) != Z_OK) {
    throw SafeZipError::damaged("the decompressor could not start");
  }
  inflater.started = true;
  z_stream& z = inflater.stream;
  z.next_in = input.get();
  z.avail_in = 0;
  std::uint64_t position = entry.dataStart;
  std::uint64_t remaining = entry.compressedSize;
  for (;;) {
    std::size_t pending = z.avail_in;
    if (remaining > 0 && pending < stepBytes) {
      std::memmove(input.get(), z.next_in, pending);
      const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, stepBytes - pending));
      readExactly(fd, fileSize, position, count, input.get() + pending);
      position += count;
      remaining -= count;
      z.next_in = input.get();
      z.avail_in = static_cast<uInt>(pending + count);
    }
    const uInt inputBefore = z.avail_in;
    z.next_out = output.get();
    z.avail_out = static_cast<uInt>(stepBytes);
    const int status = inflate(&z, remaining == 0 ? Z_FINISH : Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
      throw SafeZipError::damaged("the compressed data is damaged");
    }
    const std::size_t produced = stepBytes - z.avail_out;
    if (produced > 0) {
      sink.chunk(reinterpret_cast<const char*>(output.get()), produced);
    }
    if (status == Z_STREAM_END) {
      if (remaining > 0 || z.avail_in > 0) throw SafeZipError::damaged("data follows the compressed stream");
      return;
    }
    const bool progress = (remaining > 0 && z.avail_in < stepBytes) || z.avail_in != inputBefore || produced > 0;
    if (!progress) throw SafeZipError::damaged("the compressed data is truncated");
  }
}

void writeAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      throw SafeZipError::writeFailed(errno);
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
}

// Empties the folder open at `folder`, never following a link.
void removeContents(int folder) {
  std::vector<std::string> names;
  try {
    names = TemporaryTree::list(folder);
  } catch (const TemporaryTree::ListingFailure& failure) {
    throw SafeZipError::writeFailed(failure.code);
  }
  for (const auto& name : names) {
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) throw SafeZipError::writeFailed(errno);
    if (S_ISDIR(status.st_mode)) {
      UniqueDescriptor child(::openat(folder, name.c_str(), folderFlags));
      if (!child) throw SafeZipError::writeFailed(errno);
      removeContents(child.get());
      if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) throw SafeZipError::writeFailed(errno);
    } else if (::unlinkat(folder, name.c_str(), 0) != 0) {
      throw SafeZipError::writeFailed(errno);
    }
  }
}

}  // namespace

void EntrySink::chunk(const char* data, std::size_t size) {
  if (written_ + size > entry_.size) {
    if (overrunIsLimit_) throw SafeZipError(Kind::entryTooLarge, entry_.size);
    throw SafeZipError(Kind::sizeMismatch);
  }
  if (written_ + size > maxEntryBytes_) throw SafeZipError(Kind::entryTooLarge, maxEntryBytes_);
  if (total_ + size > maxTotalBytes_) throw SafeZipError(Kind::totalTooLarge, maxTotalBytes_);
  crc_ = static_cast<std::uint32_t>(crc32_z(crc_, reinterpret_cast<const Bytef*>(data), size));
  write_(data, size);
  written_ += size;
  total_ += size;
}

void EntrySink::finish() const {
  if (written_ != entry_.size) throw SafeZipError(Kind::sizeMismatch);
  if (crc_ != entry_.crc) throw SafeZipError(Kind::crcMismatch);
}

void decodeEntry(const Entry& entry, int fd, std::uint64_t fileSize, EntrySink& sink) {
  if (entry.method == 8) {
    decodeDeflated(entry, fd, fileSize, sink);
  } else {
    decodeStored(entry, fd, fileSize, sink);
  }
  sink.finish();
}

Target openDestination(const std::filesystem::path& destination) {
  std::filesystem::path folder = destination;
  if (!folder.has_filename() && folder.has_parent_path() && folder != folder.root_path()) {
    folder = folder.parent_path();
  }
  Target target;
  target.name = folder.filename().string();
  if (target.name.empty() || target.name == "." || target.name == ".." || target.name == "/") {
    throw SafeZipError::writeFailed(EINVAL);
  }
  std::filesystem::path parentPath = folder.parent_path();
  if (parentPath.empty()) parentPath = ".";
  std::error_code ignored;
  std::filesystem::create_directories(parentPath, ignored);  // a failure shows in the open below
  target.parent.reset(::open(parentPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!target.parent) throw SafeZipError::writeFailed(errno);
  if (::mkdirat(target.parent.get(), target.name.c_str(), 0700) == 0) {
    target.created = true;
  } else if (errno != EEXIST) {
    throw SafeZipError::writeFailed(errno);
  }
  target.root.reset(::openat(target.parent.get(), target.name.c_str(), folderFlags));
  struct stat status {};
  if (!target.root || ::fstat(target.root.get(), &status) != 0) {
    const int code = errno;
    target.root.reset();
    if (!target.created) throw SafeZipError(Kind::destinationNotEmpty);
    (void)::unlinkat(target.parent.get(), target.name.c_str(), AT_REMOVEDIR);
    throw SafeZipError::writeFailed(code);
  }
  target.device = status.st_dev;
  target.inode = status.st_ino;
  if (!target.created) {
    bool empty = false;
    try {
      empty = TemporaryTree::list(target.root.get()).empty();
    } catch (const TemporaryTree::ListingFailure&) {
    }
    if (!empty) throw SafeZipError(Kind::destinationNotEmpty);
  }
  return target;
}

void writeEntry(const Entry& entry, int archive, std::uint64_t archiveSize, int root, std::uint64_t maxEntryBytes,
                std::uint64_t maxTotalBytes, std::uint64_t& total, mode_t fileMode, bool syncFile, bool overrunIsLimit,
                const std::function<void()>& perChunk) {
  const std::size_t folders = entry.isDirectory ? entry.components.size() : entry.components.size() - 1;
  std::vector<UniqueDescriptor> opened;
  int base = root;
  for (std::size_t i = 0; i < folders; ++i) {
    const char* name = entry.components[i].c_str();
    UniqueDescriptor next(::openat(base, name, folderFlags));
    if (!next && errno == ENOENT) {
      if (::mkdirat(base, name, 0755) != 0 && errno != EEXIST) throw SafeZipError::writeFailed(errno);
      next.reset(::openat(base, name, folderFlags));
    }
    if (!next) throw SafeZipError::writeFailed(errno);
    base = next.get();
    opened.push_back(std::move(next));
  }
  if (entry.isDirectory) return;
  UniqueDescriptor file(
      ::openat(base, entry.components.back().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, fileMode));
  if (!file) throw SafeZipError::writeFailed(errno);
  std::uint64_t running = total;
  EntrySink sink(
      entry, maxEntryBytes, maxTotalBytes, running,
      [&](const char* data, std::size_t size) {
        if (perChunk) perChunk();
        writeAll(file.get(), data, size);
      },
      overrunIsLimit);
  decodeEntry(entry, archive, archiveSize, sink);
  if (syncFile && ::fsync(file.get()) != 0) throw SafeZipError::writeFailed(errno);
  total = running;
}

void cleanUp(const Target& target) {
  removeContents(target.root.get());
  if (!target.created) return;
  struct stat status {};
  if (::fstatat(target.parent.get(), target.name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    throw SafeZipError::writeFailed(errno);
  }
  if (status.st_dev != target.device || status.st_ino != target.inode) throw SafeZipError::writeFailed(EEXIST);
  if (::unlinkat(target.parent.get(), target.name.c_str(), AT_REMOVEDIR) != 0) throw SafeZipError::writeFailed(errno);
}

}  // namespace zipformat

namespace SafeZip {

namespace {

std::mutex hookMutex;
std::function<void(std::size_t)>& beforeEntryHook() {
  static std::function<void(std::size_t)> hook;
  return hook;
}

void runHook(std::size_t index) {
  std::function<void(std::size_t)> hook;
  {
    std::lock_guard lock(hookMutex);
    hook = beforeEntryHook();
  }
  if (hook) hook(index);
}

// Refuses an archive whose declared sizes cannot fit the free space of the
// folder's file system (the parent's, when the folder is new).
void checkFreeSpace(int folder, const std::vector<Entry>& entries) {
  std::uint64_t declared = 0;
  for (const auto& entry : entries) declared += entry.size;
  struct statvfs info {};
  if (declared == 0 || ::fstatvfs(folder, &info) != 0) return;
  const std::uint64_t free = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
  if (declared > free) throw SafeZipError(SafeZipError::Kind::notEnoughSpace, declared);
}

}  // namespace

namespace testing {
void setBeforeEntryHook(std::function<void(std::size_t)> hook) {
  std::lock_guard lock(hookMutex);
  beforeEntryHook() = std::move(hook);
}
}  // namespace testing

const Limits& Limits::imports() {
  static const Limits limits{10'000, 536'870'912, 1'073'741'824, 1'024, 16'777'216, 20'000, 64};
  return limits;
}
const Limits& Limits::bulkImports() {
  static const Limits limits{65'534, 4'294'967'294, 21'474'836'480, 1'024, 67'108'864, 65'534, 64};
  return limits;
}
const Limits& Limits::backups() {
  static const Limits limits{65'534, 4'294'967'294, 8'589'934'592, 1'024, 67'108'864, 65'534, 64};
  return limits;
}

std::vector<std::string> extract(const std::filesystem::path& archive, const std::filesystem::path& destination,
                                 const Limits& limits) {
  UniqueDescriptor fd(::open(archive.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw SafeZipError(SafeZipError::Kind::cannotOpen);
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    throw SafeZipError(SafeZipError::Kind::cannotOpen);
  }
  const auto size = static_cast<std::uint64_t>(status.st_size);
  const std::vector<Entry> entries = readEntries(fd.get(), size, destination, limits);
  zipformat::Target target = zipformat::openDestination(destination);
  try {
    checkFreeSpace(target.root.get(), entries);
  } catch (const SafeZipError&) {
    if (target.created) (void)::unlinkat(target.parent.get(), target.name.c_str(), AT_REMOVEDIR);
    throw;
  }
  std::uint64_t total = 0;
  std::vector<std::string> paths;
  paths.reserve(entries.size());
  try {
    for (std::size_t i = 0; i < entries.size(); ++i) {
      runHook(i);
      zipformat::writeEntry(entries[i], fd.get(), size, target.root.get(), limits.maxEntryBytes, limits.maxTotalBytes,
                            total, 0644);
      paths.push_back(entries[i].path);
    }
  } catch (const SafeZipError& first) {
    try {
      zipformat::cleanUp(target);
    } catch (const SafeZipError&) {
      throw SafeZipError::cleanupFailed(first);
    }
    throw;
  }
  return paths;
}

}  // namespace SafeZip
}  // namespace ravo
