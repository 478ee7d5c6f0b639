#include "RavoNotesCore/Support/FileOperationError.h"

namespace ravo {

std::string FileOperationError::description() const {
  const std::string file = path ? "The file “" + path->filename().string() + "”" : std::string("The file");
  switch (kind) {
    case Kind::readInvalidFileName:
      return file + " couldn’t be opened because its name is not valid.";
    case Kind::readNoSuchFile:
      return file + " couldn’t be opened because there is no such file.";
    case Kind::readTooLarge:
      return file + " couldn’t be opened because it is too large.";
    case Kind::readUnknown:
      return file + " couldn’t be opened.";
    case Kind::readCorruptFile:
      return file + " couldn’t be opened because it isn’t in the correct format.";
    case Kind::writeUnknown:
      return file + " couldn’t be saved.";
    case Kind::writeNoPermission:
      return file + " couldn’t be saved because you don’t have permission.";
    case Kind::writeFileExists:
      return file + " couldn’t be saved because a file with the same name already exists.";
  }
  return file + " couldn’t be saved.";
}

}  // namespace ravo
