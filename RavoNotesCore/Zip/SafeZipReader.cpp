// Reading and checking an archive's records before anything is written.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Zip/SafeZip.h"
#include "RavoNotesCore/Zip/internal/ZipFormat.h"

namespace ravo {
namespace zipformat {

using SafeZip::Entry;
using Kind = SafeZipError::Kind;

void readExactly(int fd, std::uint64_t fileSize, std::uint64_t offset, std::uint64_t count, void* out) {
  if (count == 0) {
    return;
  }
  if (fileSize < offset || fileSize - offset < count) {
    throw SafeZipError::damaged("the archive is truncated");
  }
  auto* bytes = static_cast<unsigned char*>(out);
  std::uint64_t done = 0;
  while (done < count) {
    const ssize_t got = ::pread(fd, bytes + done, count - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throw SafeZipError::damaged("the archive could not be read");
    }
    if (got == 0) {
      throw SafeZipError::damaged("the archive is truncated");
    }
    done += static_cast<std::uint64_t>(got);
  }
}

namespace {

constexpr std::uint32_t max32 = 0xFFFFFFFF;
constexpr std::uint16_t max16 = 0xFFFF;

struct Zip64Values {
  std::optional<std::uint64_t> size;
  std::optional<std::uint64_t> compressedSize;
  std::optional<std::uint64_t> localOffset;
};

// Walks an extra field area. A ZIP64 record is refused unless allowed; when
// allowed, its values are read for the fields that need them.
Zip64Values checkExtraFields(const unsigned char* area, std::size_t length, bool allowZip64, bool wantSize,
                             bool wantCompressed, bool wantOffset) {
  Zip64Values values;
  std::size_t at = 0;
  while (at < length) {
    if (length - at < 4) {
      throw SafeZipError::damaged("an extra field is damaged");
    }
    const std::uint16_t id = le16(area + at);
    const std::uint16_t dataSize = le16(area + at + 2);
    if (dataSize > length - at - 4) {
      throw SafeZipError::damaged("an extra field is damaged");
    }
    if (id == 0x0001) {
      if (!allowZip64) {
        throw SafeZipError(Kind::zip64);
      }
      const unsigned char* data = area + at + 4;
      std::size_t used = 0;
      auto take = [&](std::optional<std::uint64_t>& value) {
        if (dataSize - used < 8) {
          throw SafeZipError::damaged("an extra field is damaged");
        }
        value = le64(data + used);
        used += 8;
      };
      if (wantSize) take(values.size);
      if (wantCompressed) take(values.compressedSize);
      if (wantOffset) take(values.localOffset);
    }
    at += 4 + static_cast<std::size_t>(dataSize);
  }
  return values;
}

void decodeName(const std::string& bytes, const SafeZip::Limits& limits) {
  if (bytes.empty()) throw SafeZipError::unsafePath("empty");
  if (static_cast<std::int64_t>(bytes.size()) > limits.maxNameBytes) throw SafeZipError::unsafePath("too long");
  if (!unicode::isValidUtf8(bytes)) throw SafeZipError::unsafePath("not UTF-8");
  for (const char32_t scalar : unicode::scalars(bytes)) {
    if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) throw SafeZipError::unsafePath("control character");
  }
  if (bytes.find('\\') != std::string::npos) throw SafeZipError::unsafePath("backslash");
  if (bytes.front() == '/') throw SafeZipError::unsafePath("absolute");
}

std::vector<std::string> pathComponents(const std::string& path, const std::optional<std::filesystem::path>& folder) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  for (const auto& part : parts) {
    if (part.empty()) throw SafeZipError::unsafePath("empty part");
    if (part == "." || part == "..") throw SafeZipError::unsafePath("..");
    if (part.size() > 255) throw SafeZipError::unsafePath("too long");
  }
  const std::string& first = parts.front();
  if (first.size() > 1 && first[1] == ':' &&
      ((first[0] >= 'a' && first[0] <= 'z') || (first[0] >= 'A' && first[0] <= 'Z'))) {
    throw SafeZipError::unsafePath("drive letter");
  }
  const std::size_t base = folder ? folder->native().size() + 1 : 1;
  if (base + path.size() >= 1024) throw SafeZipError::unsafePath("too long");
  return parts;
}

void checkAttributes(std::uint32_t attributes, bool isFolder) {
  if (attributes >= 0x10000) {
    const std::uint32_t type = (attributes >> 16) & 0xF000;
    if (type == 0xA000) throw SafeZipError(Kind::symbolicLink);
    const bool passes = type == 0 || (type == 0x4000 && isFolder) || (type == 0x8000 && !isFolder);
    if (!passes) throw SafeZipError(Kind::specialFile);
  }
  if (attributes & 0x400) throw SafeZipError(Kind::symbolicLink);
  if (attributes & 0x48) throw SafeZipError(Kind::specialFile);
  if ((attributes & 0x10) && !isFolder) throw SafeZipError(Kind::specialFile);
}

// The tree of names seen so far, keyed case- and normalization-insensitively.
class NameTable {
 public:
  explicit NameTable(const SafeZip::Limits& limits) : limits_(limits), nodes_(1) {}

  void insert(const std::string& nameBytes, const std::vector<std::string>& components, bool isFolder) {
    if (static_cast<std::int64_t>(components.size()) > limits_.maxDepth) {
      throw SafeZipError(Kind::tooDeep, static_cast<std::uint64_t>(limits_.maxDepth));
    }
    if (!exact_.insert(nameBytes).second) {
      throw SafeZipError(Kind::duplicateName);
    }
    std::size_t current = 0;
    for (std::size_t i = 0; i < components.size(); ++i) {
      const std::string& component = components[i];
      const bool last = i + 1 == components.size();
      const bool fileLeaf = last && !isFolder;
      const std::string key = unicode::nfc(unicode::foldCase(unicode::nfc(component)));
      if (const auto child = nodes_[current].children.find(key); child != nodes_[current].children.end()) {
        Node& node = nodes_[child->second];
        if (fileLeaf || node.isFile || node.spelling != component) {
          throw SafeZipError(Kind::nameCollision);
        }
        if (last) {
          if (node.isExplicitFolder) throw SafeZipError(Kind::nameCollision);
          node.isExplicitFolder = true;
        }
        current = child->second;
        continue;
      }
      if (!fileLeaf && ++folders_ > limits_.maxFolders) {
        throw SafeZipError(Kind::tooManyFolders, static_cast<std::uint64_t>(limits_.maxFolders));
      }
      nodes_.push_back(Node{{}, component, fileLeaf, last && isFolder});
      const std::size_t index = nodes_.size() - 1;
      nodes_[current].children.emplace(key, index);
      current = index;
    }
  }

 private:
  struct Node {
    std::map<std::string, std::size_t> children;
    std::string spelling;
    bool isFile = false;
    bool isExplicitFolder = false;
  };
  const SafeZip::Limits& limits_;
  std::vector<Node> nodes_;
  std::set<std::string> exact_;
  std::int64_t folders_ = 0;
};

struct Directory {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
  std::uint64_t records = 0;
  std::uint64_t endOfDirectoryArea = 0;  // where the directory must end
};

// Finds the end record (and, where allowed, the ZIP64 records before it).
Directory findDirectory(int fd, std::uint64_t size, const ReadPolicy& policy) {
  if (size < 22) throw SafeZipError(Kind::notAZip);
  const std::uint64_t tailLength = std::min<std::uint64_t>(size, 65'557);
  std::vector<unsigned char> tail(tailLength);
  readExactly(fd, size, size - tailLength, tailLength, tail.data());
  std::optional<std::uint64_t> found;
  for (std::uint64_t e = tailLength - 22 + 1; e-- > 0;) {
    if (le32(&tail[e]) == endRecordSignature && e + 22 + le16(&tail[e + 20]) == tailLength) {
      if (found) throw SafeZipError(Kind::multipleEndRecords);
      found = e;
    }
  }
  if (!found) throw SafeZipError(Kind::notAZip);
  const std::uint64_t e = *found;
  for (std::uint64_t at = e + 22; at + 4 <= tailLength; ++at) {
    if (le32(&tail[at]) == endRecordSignature) throw SafeZipError(Kind::multipleEndRecords);
  }
  const unsigned char* record = &tail[e];
  const std::uint64_t recordOffset = (size - tailLength) + e;
  std::uint64_t disk = le16(record + 4), directoryDisk = le16(record + 6);
  std::uint64_t onDisk = le16(record + 8), total = le16(record + 10);
  std::uint64_t directorySize = le32(record + 12), directoryOffset = le32(record + 16);
  std::uint64_t directoryEnd = recordOffset;

  const bool hasLocator = recordOffset >= 20 && [&] {
    unsigned char signature[4];
    readExactly(fd, size, recordOffset - 20, 4, signature);
    return le32(signature) == zip64LocatorSignature;
  }();
  const bool saturated = disk == max16 || directoryDisk == max16 || onDisk == max16 || total == max16 ||
                         directorySize == max32 || directoryOffset == max32;
  if (saturated || (policy.allowZip64 && hasLocator)) {
    if (!policy.allowZip64 || !hasLocator) throw SafeZipError(Kind::zip64);
    unsigned char locator[20];
    readExactly(fd, size, recordOffset - 20, 20, locator);
    const std::uint64_t zip64Offset = le64(locator + 8);
    if (le32(locator + 4) != 0 || le32(locator + 16) != 1) throw SafeZipError(Kind::multiDisk);
    unsigned char zip64[56];
    if (zip64Offset > recordOffset - 20 || recordOffset - 20 - zip64Offset < 56) {
      throw SafeZipError::damaged("the central directory is damaged");
    }
    readExactly(fd, size, zip64Offset, 56, zip64);
    // The record (its 12-byte head plus its declared size) ends at the locator.
    if (le32(zip64) != zip64EndRecordSignature || zip64Offset + 12 + le64(zip64 + 4) != recordOffset - 20) {
      throw SafeZipError::damaged("the central directory is damaged");
    }
    disk = le32(zip64 + 16);
    directoryDisk = le32(zip64 + 20);
    onDisk = le64(zip64 + 24);
    total = le64(zip64 + 32);
    directorySize = le64(zip64 + 40);
    directoryOffset = le64(zip64 + 48);
    directoryEnd = zip64Offset;
  }
  if (disk != 0 || directoryDisk != 0 || onDisk != total) throw SafeZipError(Kind::multiDisk);
  if (onDisk > static_cast<std::uint64_t>(policy.limits.maxEntries)) {
    throw SafeZipError(Kind::tooManyEntries, static_cast<std::uint64_t>(policy.limits.maxEntries));
  }
  if (directoryOffset > directoryEnd || directoryEnd - directoryOffset != directorySize) {
    if (!policy.allowZip64 && hasLocator) throw SafeZipError(Kind::zip64);
    throw SafeZipError(Kind::directoryNotAtEnd);
  }
  if (directorySize > static_cast<std::uint64_t>(policy.limits.maxDirectoryBytes)) {
    throw SafeZipError(Kind::directoryTooLarge);
  }
  return Directory{directoryOffset, directorySize, onDisk, directoryEnd};
}

void checkLocalHeader(Entry& entry, int fd, std::uint64_t size, std::uint64_t directoryOffset, bool allowZip64) {
  if (directoryOffset < entry.localOffset || directoryOffset - entry.localOffset < 30) {
    throw SafeZipError::damaged("an entry lies outside the archive");
  }
  unsigned char header[30];
  readExactly(fd, size, entry.localOffset, 30, header);
  if (le32(header) != localHeaderSignature) throw SafeZipError::damaged("a local header is missing");
  if (le16(header + 6) != entry.flags) throw SafeZipError::localHeaderMismatch("flags");
  if (le16(header + 8) != entry.method) throw SafeZipError::localHeaderMismatch("method");
  const std::uint32_t crc = le32(header + 14);
  std::uint64_t compressed = le32(header + 18);
  std::uint64_t uncompressed = le32(header + 22);
  const std::uint64_t nameLength = le16(header + 26);
  const std::uint64_t extraLength = le16(header + 28);
  const std::uint64_t dataStart = entry.localOffset + 30 + nameLength + extraLength;
  if (dataStart > directoryOffset) throw SafeZipError::damaged("an entry lies outside the archive");
  std::string local(nameLength + extraLength, '\0');
  readExactly(fd, size, entry.localOffset + 30, local.size(), local.data());
  if (local.compare(0, nameLength, entry.nameBytes) != 0 || nameLength != entry.nameBytes.size()) {
    throw SafeZipError::localHeaderMismatch("name");
  }
  const bool localZip64 = compressed == max32 || uncompressed == max32;
  const auto values = checkExtraFields(reinterpret_cast<const unsigned char*>(local.data()) + nameLength, extraLength,
                                       allowZip64, localZip64, localZip64, false);
  if (localZip64) {
    if (!values.size || !values.compressedSize) throw SafeZipError::damaged("an extra field is damaged");
    uncompressed = *values.size;
    compressed = *values.compressedSize;
  }
  entry.dataStart = dataStart;
  if (directoryOffset - dataStart < entry.compressedSize) {
    throw SafeZipError::damaged("an entry lies outside the archive");
  }
  const std::uint64_t dataEnd = dataStart + entry.compressedSize;
  const bool agrees = crc == entry.crc && compressed == entry.compressedSize && uncompressed == entry.size;
  if (!(entry.flags & 0x0008)) {
    if (!agrees) throw SafeZipError::localHeaderMismatch("sizes");
    entry.end = dataEnd;
    return;
  }
  if (!(agrees || (crc == 0 && compressed == 0 && uncompressed == 0))) {
    throw SafeZipError::localHeaderMismatch("sizes");
  }
  unsigned char descriptor[24];
  const std::uint64_t available = std::min<std::uint64_t>(24, directoryOffset - dataEnd);
  readExactly(fd, size, dataEnd, available, descriptor);
  auto matches32 = [&](const unsigned char* p) {
    return le32(p) == entry.crc && le32(p + 4) == entry.compressedSize && le32(p + 8) == entry.size;
  };
  auto matches64 = [&](const unsigned char* p) {
    return le32(p) == entry.crc && le64(p + 4) == entry.compressedSize && le64(p + 12) == entry.size;
  };
  const bool zip64Entry = allowZip64 && localZip64;
  if (zip64Entry) {
    if (available >= 24 && le32(descriptor) == descriptorSignature && matches64(descriptor + 4)) {
      entry.end = dataEnd + 24;
    } else if (available >= 20 && matches64(descriptor)) {
      entry.end = dataEnd + 20;
    } else {
      throw SafeZipError(Kind::dataDescriptorMismatch);
    }
    return;
  }
  if (available >= 16 && le32(descriptor) == descriptorSignature && matches32(descriptor + 4)) {
    entry.end = dataEnd + 16;
  } else if (available >= 12 && matches32(descriptor)) {
    entry.end = dataEnd + 12;
  } else {
    throw SafeZipError(Kind::dataDescriptorMismatch);
  }
}

}  // namespace

std::vector<Entry> readArchive(int fd, std::uint64_t size, const ReadPolicy& policy) {
  const SafeZip::Limits& limits = policy.limits;
  const Directory directory = findDirectory(fd, size, policy);
  std::vector<unsigned char> data(directory.size);
  readExactly(fd, size, directory.offset, directory.size, data.data());

  std::vector<Entry> entries;
  entries.reserve(directory.records);
  NameTable names(limits);
  std::uint64_t total = 0;
  std::uint64_t w = 0;
  for (std::uint64_t record = 0; record < directory.records; ++record) {
    if (directory.size - w < 46 || le32(&data[w]) != centralHeaderSignature) {
      throw SafeZipError::damaged("the central directory is damaged");
    }
    const unsigned char* h = &data[w];
    Entry entry;
    entry.hostSystem = h[5];
    entry.flags = le16(h + 8);
    entry.method = le16(h + 10);
    entry.crc = le32(h + 16);
    entry.compressedSize = le32(h + 20);
    entry.size = le32(h + 24);
    const std::uint64_t nameLength = le16(h + 28), extraLength = le16(h + 30), commentLength = le16(h + 32);
    const std::uint32_t diskStart = le16(h + 34);
    entry.externalAttributes = le32(h + 38);
    entry.localOffset = le32(h + 42);
    if (directory.size - w - 46 < nameLength + extraLength + commentLength) {
      throw SafeZipError::damaged("the central directory is damaged");
    }
    entry.nameBytes.assign(reinterpret_cast<const char*>(h + 46), nameLength);
    const bool wantSize = entry.size == max32, wantCompressed = entry.compressedSize == max32,
               wantOffset = entry.localOffset == max32;
    if ((wantSize || wantCompressed || wantOffset || diskStart == max16) && !policy.allowZip64) {
      throw SafeZipError(Kind::zip64);
    }
    const auto values =
        checkExtraFields(h + 46 + nameLength, extraLength, policy.allowZip64, wantSize, wantCompressed, wantOffset);
    if ((wantSize && !values.size) || (wantCompressed && !values.compressedSize) ||
        (wantOffset && !values.localOffset)) {
      throw SafeZipError::damaged("an extra field is damaged");
    }
    if (values.size) entry.size = *values.size;
    if (values.compressedSize) entry.compressedSize = *values.compressedSize;
    if (values.localOffset) entry.localOffset = *values.localOffset;
    w += 46 + nameLength + extraLength + commentLength;

    if (diskStart != 0) throw SafeZipError(Kind::multiDisk);
    if (entry.flags & 0x2041) throw SafeZipError(Kind::encrypted);
    if (entry.flags & 0xD7B0) throw SafeZipError(Kind::unsupportedFlags, entry.flags & 0xD7B0u);
    if (entry.method != 0 && entry.method != 8) throw SafeZipError(Kind::unsupportedMethod, entry.method);
    entry.isDirectory = !entry.nameBytes.empty() && entry.nameBytes.back() == '/';
    if (policy.checkNames) {
      const std::uint8_t host = entry.hostSystem;
      if (host != 0 && host != 3 && host != 10 && host != 14 && host != 19) {
        throw SafeZipError(Kind::unsupportedCreator, host);
      }
      decodeName(entry.nameBytes, limits);
      entry.path = entry.isDirectory ? entry.nameBytes.substr(0, entry.nameBytes.size() - 1) : entry.nameBytes;
      entry.components = pathComponents(entry.path, policy.destination);
      checkAttributes(entry.externalAttributes, entry.isDirectory);
      if (entry.isDirectory && (entry.compressedSize != 0 || entry.size != 0 || entry.crc != 0)) {
        throw SafeZipError::damaged("a folder entry holds data");
      }
    }
    if (entry.size > limits.maxEntryBytes) throw SafeZipError(Kind::entryTooLarge, limits.maxEntryBytes);
    total += entry.size;
    if (total > limits.maxTotalBytes) throw SafeZipError(Kind::totalTooLarge, limits.maxTotalBytes);
    if (entry.method == 0 && entry.compressedSize != entry.size) throw SafeZipError(Kind::sizeMismatch);
    if (policy.checkNames) {
      names.insert(entry.nameBytes, entry.components, entry.isDirectory);
    }
    entries.push_back(std::move(entry));
  }
  if (w != directory.size) throw SafeZipError(Kind::directoryNotAtEnd);

  for (auto& entry : entries) {
    checkLocalHeader(entry, fd, size, directory.offset, policy.allowZip64);
  }
  std::vector<const Entry*> byOffset;
  byOffset.reserve(entries.size());
  for (const auto& entry : entries) byOffset.push_back(&entry);
  std::sort(byOffset.begin(), byOffset.end(),
            [](const Entry* a, const Entry* b) { return a->localOffset < b->localOffset; });
  std::uint64_t expected = 0;
  for (const Entry* entry : byOffset) {
    if (entry->localOffset != expected) throw SafeZipError(Kind::layoutMismatch);
    expected = entry->end;
  }
  if (expected != directory.offset) throw SafeZipError(Kind::layoutMismatch);
  return entries;
}

}  // namespace zipformat

namespace SafeZip {

std::vector<Entry> readEntries(int fd, std::uint64_t size, const std::optional<std::filesystem::path>& destination,
                               const Limits& limits) {
  return zipformat::readArchive(fd, size, zipformat::ReadPolicy{limits, destination, false, true});
}

}  // namespace SafeZip
}  // namespace ravo
