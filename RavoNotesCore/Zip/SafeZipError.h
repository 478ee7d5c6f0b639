#pragma once
// Every reason the hardened extractor refuses an archive or fails to unpack
// it, with the text shown to the user.
#include <cstdint>
#include <memory>
#include <string>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class SafeZipError : public Error {
 public:
  enum class Kind {
    damaged,              // text: the reason
    unsupportedFlags,     // number: the offending flag bits
    unsupportedMethod,    // number: the method
    unsupportedCreator,   // number: the host system
    localHeaderMismatch,  // text: the field
    unsafePath,           // text: the reason
    tooManyEntries,       // number: the limit
    tooManyFolders,       // number: the limit
    tooDeep,              // number: the limit
    entryTooLarge,        // number: the limit in bytes
    totalTooLarge,        // number: the limit in bytes
    writeFailed,          // number: the errno value
    cleanupFailed,        // first: the error the clean-up followed
    cannotOpen,
    notAZip,
    multipleEndRecords,
    directoryNotAtEnd,
    directoryTooLarge,
    zip64,
    multiDisk,
    encrypted,
    dataDescriptorMismatch,
    layoutMismatch,
    sizeMismatch,
    crcMismatch,
    symbolicLink,
    specialFile,
    duplicateName,
    nameCollision,
    destinationNotEmpty,
    notEnoughSpace,  // number: the bytes the entries declare
  };

  explicit SafeZipError(Kind kind) : kind(kind) {}
  SafeZipError(Kind kind, std::string text) : kind(kind), text(std::move(text)) {}
  SafeZipError(Kind kind, std::uint64_t number) : kind(kind), number(number) {}

  [[nodiscard]] static SafeZipError damaged(std::string reason) { return {Kind::damaged, std::move(reason)}; }
  [[nodiscard]] static SafeZipError unsafePath(std::string reason) { return {Kind::unsafePath, std::move(reason)}; }
  [[nodiscard]] static SafeZipError localHeaderMismatch(std::string field) {
    return {Kind::localHeaderMismatch, std::move(field)};
  }
  [[nodiscard]] static SafeZipError writeFailed(int code) {
    return {Kind::writeFailed, static_cast<std::uint64_t>(static_cast<std::uint32_t>(code))};
  }
  [[nodiscard]] static SafeZipError cleanupFailed(const SafeZipError& first);

  // The errno of writeFailed.
  [[nodiscard]] int code() const { return static_cast<int>(static_cast<std::uint32_t>(number)); }

  [[nodiscard]] std::string description() const override;
  friend bool operator==(const SafeZipError& a, const SafeZipError& b);

  Kind kind;
  std::string text;
  std::uint64_t number = 0;
  std::shared_ptr<const SafeZipError> first;
};

// "512 MB" from 1,048,576 bytes on, "<n> bytes" below.
[[nodiscard]] std::string safeZipByteText(std::uint64_t bytes);

}  // namespace ravo
