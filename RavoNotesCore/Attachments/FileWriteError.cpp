#include "RavoNotesCore/Attachments/FileWriteError.h"

namespace ravo {

FileWriteError::FileWriteError(std::filesystem::path path, int errorNumber,
                               std::optional<std::string> localizedDescription)
    : path(std::move(path)), errorNumber(errorNumber), localizedDescription(std::move(localizedDescription)) {}

std::string FileWriteError::description() const {
  if (localizedDescription) return *localizedDescription;
  return "The file \u201C" + path.filename().string() + "\u201D could not be written.";
}

}  // namespace ravo
