#include "RavoNotesCore/Library/DataDirectoryError.h"

namespace ravo {
namespace {
constexpr const char* open = "\u201C";
constexpr const char* close = "\u201D";
}  // namespace

AppPaths::DataDirectoryError::DataDirectoryError(Kind kind, std::string payload)
    : kind(kind), payload(std::move(payload)) {}

std::string AppPaths::DataDirectoryError::description() const {
  switch (kind) {
    case Kind::missingValue:
      return payload + " is set but names no folder.";
    case Kind::notAbsolute:
      return open + payload + close + " is not an absolute path (start it with / or ~/).";
    case Kind::notADirectory:
      return open + payload + close + " is not an existing folder.";
    case Kind::isTheRealLibrary:
      return open + payload + close + " is the real library; launch without an override to open it.";
    case Kind::libraryVanished:
      return std::string("The library folder ") + open + payload + close +
             " disappeared while Ravo Notes was starting. Quit every copy of Ravo Notes and open it again.";
    case Kind::testMayNotUseRealLibrary:
      return std::string("A test run asked for the real library ") + open + payload + close +
             " and was refused. Tests must use a temporary library folder.";
    case Kind::devBuildMayNotUseProductionLibrary:
      return std::string("This is a development build; it never opens the library of the installed app, so ") + open +
             payload + close + " was refused. Use a copy and --data-dir.";
  }
  return payload;
}

}  // namespace ravo
