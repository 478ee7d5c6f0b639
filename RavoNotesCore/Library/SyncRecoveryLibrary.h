#pragma once
// Recovery libraries of the private sync, read side: which library folder a
// launch opens when the user has selected a recovery copy.
//
// A recovery copy of library O is the sibling folder named
// "<name of O>-Recovery-<uuid>", marked by ".sync-recovery-library.json"
// ({"version":1,"id":<uuid>,"origin":<name of O>}). O's
// ".active-recovery-library.json" ({"version":1,"name":<copy name>}) selects
// the copy that opens instead of O; ".prepared-recovery-library.json" names a
// copy prepared but not yet selected.
//
// All functions are synchronous, touch only the file system and may be used
// from any thread. Record files are read whole and must be regular files of
// 1 to 4096 bytes.
#include <optional>
#include <string>

#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class RecoveryLibraryError : public Error {
 public:
  enum class Kind { invalidSelection, verificationFailed };
  explicit RecoveryLibraryError(Kind kind) : kind(kind) {}
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const RecoveryLibraryError& a, const RecoveryLibraryError& b) { return a.kind == b.kind; }
  Kind kind;
};

struct SyncRecoveryLibrary {
  SyncRecoveryLibrary() = delete;

  static constexpr std::string_view markerFileName = ".sync-recovery-library.json";
  static constexpr std::string_view activeSelectionFileName = AppPaths::activeRecoverySelectionFileName;
  static constexpr std::string_view preparedSelectionFileName = AppPaths::preparedRecoverySelectionFileName;
  static constexpr std::string_view recoveryInfix = "-Recovery-";

  struct Marker {
    int version = 1;
    std::string id;
    std::string origin;
  };
  struct Selection {
    int version = 1;
    std::string name;
  };

  // The library to open for `base`: the copy selected by the original's
  // active selection, else the original of `base` (base itself when it is
  // not a copy). Once a selection file exists, any fault in it or in the copy
  // it names throws RecoveryLibraryError::invalidSelection (no fallback); a
  // file-system error reading a record's properties is thrown as
  // std::system_error.
  [[nodiscard]] static AppPaths activePaths(const AppPaths& base);
  // The recovery id of a copy; none when the folder holds no marker. Throws as above.
  [[nodiscard]] static std::optional<std::string> identity(const AppPaths& paths);
  // The original library of a copy; the given paths for any other folder. Throws as above.
  [[nodiscard]] static AppPaths originalPaths(const AppPaths& paths);

  // Not empty, not "." or "..", no "/" or "\", at most 255 bytes.
  [[nodiscard]] static bool isValidFolderName(std::string_view name);
  // Hexadecimal digits in either case with hyphens at 8-4-4-4-12.
  [[nodiscard]] static bool isUUID(std::string_view text);
};

}  // namespace ravo
