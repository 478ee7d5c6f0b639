#include "RavoNotesCore/Zip/SafeZipError.h"

#include <cstdio>

namespace ravo {

std::string safeZipByteText(std::uint64_t bytes) {
  if (bytes < 1'048'576) {
    return std::to_string(bytes) + " bytes";
  }
  return std::to_string(bytes / 1'048'576) + " MB";
}

SafeZipError SafeZipError::cleanupFailed(const SafeZipError& first) {
  SafeZipError error(Kind::cleanupFailed);
  error.first = std::make_shared<const SafeZipError>(first);
  return error;
}

bool operator==(const SafeZipError& a, const SafeZipError& b) {
  if (a.kind != b.kind || a.text != b.text || a.number != b.number) {
    return false;
  }
  if (a.first == nullptr || b.first == nullptr) {
    return a.first == b.first;
  }
  return *a.first == *b.first;
}

std::string SafeZipError::description() const {
  const std::string n = std::to_string(number);
  switch (kind) {
    case Kind::damaged:
      return "the archive is damaged: " + text;
    case Kind::unsupportedFlags: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(number));
      return std::string("the archive uses unsupported options (flags 0x") + hex + ")";
    }
    case Kind::unsupportedMethod:
      return "the archive uses an unsupported compression method (" + n + ")";
    case Kind::unsupportedCreator:
      return "the archive was made on an unsupported system (" + n + ")";
    case Kind::localHeaderMismatch:
      return "an entry's local header disagrees with the central directory (" + text + ")";
    case Kind::unsafePath:
      return "an entry path is unsafe (" + text + ")";
    case Kind::tooManyEntries:
      return "the archive has more than " + n + " entries";
    case Kind::tooManyFolders:
      return "the archive has more than " + n + " folders";
    case Kind::tooDeep:
      return "an entry path has more than " + n + " parts";
    case Kind::entryTooLarge:
      return "an entry is larger than " + safeZipByteText(number);
    case Kind::totalTooLarge:
      return "the archive expands to more than " + safeZipByteText(number);
    case Kind::writeFailed:
      return "the archive could not be extracted (errno " + std::to_string(code()) + ")";
    case Kind::cleanupFailed:
      return (first ? first->description() : std::string("the archive could not be extracted")) +
             "; its partly extracted files could not all be removed";
    case Kind::cannotOpen:
      return "the archive could not be opened";
    case Kind::notAZip:
      return "not a zip archive";
    case Kind::multipleEndRecords:
      return "the archive has more than one end record";
    case Kind::directoryNotAtEnd:
      return "the archive's central directory does not end at its end record";
    case Kind::directoryTooLarge:
      return "the archive's central directory is too large";
    case Kind::zip64:
      return "ZIP64 archives are not supported";
    case Kind::multiDisk:
      return "multi-part zip archives are not supported";
    case Kind::encrypted:
      return "the archive is encrypted";
    case Kind::dataDescriptorMismatch:
      return "an entry's data descriptor disagrees with the central directory";
    case Kind::layoutMismatch:
      return "the archive's entries leave gaps or overlap";
    case Kind::sizeMismatch:
      return "an entry's data does not have its declared size";
    case Kind::crcMismatch:
      return "an entry's data does not match its checksum";
    case Kind::symbolicLink:
      return "the archive contains a symbolic link";
    case Kind::specialFile:
      return "the archive contains a special file";
    case Kind::duplicateName:
      return "the archive names an entry twice";
    case Kind::nameCollision:
      return "two entries name the same file (ignoring case and Unicode normalization)";
    case Kind::destinationNotEmpty:
      return "the extraction folder is not empty";
    case Kind::notEnoughSpace:
      return "there is not enough free space to extract the archive (" + safeZipByteText(number) + " needed)";
  }
  return "the archive could not be extracted";
}

}  // namespace ravo
