#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

// The generic "could not write a file" failure of the attachment subsystem.
// It carries the path it concerns (a file, a lock file, or a note's attachment
// folder), the system error number when one is known, and optionally a
// sentence that replaces the generic wording.
class FileWriteError : public Error {
 public:
  explicit FileWriteError(std::filesystem::path path, int errorNumber = 0,
                          std::optional<std::string> localizedDescription = std::nullopt);

  // localizedDescription when given, else "The file “<name>” could not be written."
  [[nodiscard]] std::string description() const override;

  std::filesystem::path path;
  int errorNumber = 0;
  std::optional<std::string> localizedDescription;

  friend bool operator==(const FileWriteError& a, const FileWriteError& b) {
    return a.path == b.path && a.localizedDescription == b.localizedDescription;
  }
};

}  // namespace ravo
