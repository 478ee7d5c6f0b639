#pragma once
// The error of every launch refusal of AppPaths::resolveLaunch/resolve.
#include <string>

#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class AppPaths::DataDirectoryError : public Error {
 public:
  // The order of the cases is fixed.
  enum class Kind {
    missingValue,                        // payload: the option or variable that gave an empty value
    notAbsolute,                         // payload: the raw override value
    notADirectory,                       // payload: the raw override value
    isTheRealLibrary,                    // payload: the raw override value
    libraryVanished,                     // payload: path of the build's own library folder
    testMayNotUseRealLibrary,            // payload: the raw value, or the refused folder's path
    devBuildMayNotUseProductionLibrary,  // payload: the raw value, or the build's own folder path
  };

  DataDirectoryError(Kind kind, std::string payload);

  // The exact user-facing text, with typographic quotes and no trailing newline.
  [[nodiscard]] std::string description() const override;

  friend bool operator==(const DataDirectoryError& a, const DataDirectoryError& b) {
    return a.kind == b.kind && a.payload == b.payload;
  }

  Kind kind;
  std::string payload;
};

}  // namespace ravo
