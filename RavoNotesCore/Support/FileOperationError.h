#pragma once
// The generic failures of reading and writing the library's files, for the
// places that report "could not read" or "could not write" rather than a
// system error number: journal recovery, recovery notes, the quarantine.
#include <filesystem>
#include <optional>
#include <string>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class FileOperationError : public Error {
 public:
  enum class Kind {
    readInvalidFileName,
    readNoSuchFile,
    readTooLarge,
    readUnknown,
    readCorruptFile,
    writeUnknown,
    writeNoPermission,
    writeFileExists,
  };
  explicit FileOperationError(Kind kind, std::optional<std::filesystem::path> path = std::nullopt)
      : kind(kind), path(std::move(path)) {}

  // "The file “<name>” couldn’t be saved." and its relatives; without a path
  // the sentence names no file.
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const FileOperationError& a, const FileOperationError& b) {
    return a.kind == b.kind && a.path == b.path;
  }

  Kind kind;
  std::optional<std::filesystem::path> path;
};

}  // namespace ravo
