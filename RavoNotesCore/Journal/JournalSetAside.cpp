#include "RavoNotesCore/Journal/JournalSetAside.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo::EditJournal {
namespace {

// Tries ".unreplayed", then ".unreplayed.N"; the exclusive rename makes a
// name taken by a concurrent writer count as taken rather than be replaced.
void setAside(const std::filesystem::path& file) {
  for (int attempt = 0;; ++attempt) {
    std::string suffix = attempt == 0 ? ".unreplayed" : ".unreplayed." + std::to_string(attempt);
    std::filesystem::path target = file;
    target += suffix;
    try {
      fs::exclusiveRename(file, target);
      return;
    } catch (const std::system_error& error) {
      if (error.code().value() != EEXIST) throw;
    }
  }
}

}  // namespace

void setAsideUnreplayed(std::string_view noteId, const std::filesystem::path& journalFolder) {
  for (const char* extension : {".jsonl", ".base"}) {
    std::filesystem::path file = journalFolder / (std::string(noteId) + extension);
    if (fs::existsNoFollow(file)) setAside(file);
  }
}

}  // namespace ravo::EditJournal
