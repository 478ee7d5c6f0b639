#include "RavoNotesCore/Journal/JournalVariantMarkers.h"

#include <system_error>

#include "RavoNotesCore/Crypto/Digest.h"

namespace ravo {

std::string JournalVariantRecoveryError::description() const {
  switch (kind) {
    case Kind::noPairs:
      return "No journal of the note was found to recover.";
    case Kind::tooMany:
      return "The note has too many journals to recover at once.";
    case Kind::changed:
      return "The note's journal files changed during recovery.";
    case Kind::unavailable:
      return "The note's journal files could not be examined.";
    case Kind::requiresKey:
      return "Recovering the note's journal needs your locked notes to be unlocked.";
    case Kind::sealedAmbiguous:
      return "The note's encrypted journals could not be told apart.";
    case Kind::partialReplayBlocked:
      return "An earlier recovery of the note's journal did not finish.";
  }
  return "The note's journal could not be recovered.";
}

namespace JournalVariantMarkers {

std::string confirmationMarkerName(std::string_view noteId) {
  return ".variant-confirm-" + crypto::sha256Hex(noteId) + ".json";
}

std::string abortedMarkerName(std::string_view noteId) {
  return ".variant-aborted-" + crypto::sha256Hex(noteId) + ".json";
}

void requireNoPendingVariants(std::string_view noteId, const std::filesystem::path& directory, FileSystem& fs) {
  using Kind = JournalVariantRecoveryError::Kind;
  const std::pair<std::string, Kind> markers[] = {
      {confirmationMarkerName(noteId), Kind::requiresKey},
      {abortedMarkerName(noteId), Kind::partialReplayBlocked},
  };
  for (const auto& [name, kind] : markers) {
    bool present = false;
    try {
      present = fs.status(directory / name, /*follow=*/false).has_value();
    } catch (const std::system_error&) {
      throw JournalVariantRecoveryError(Kind::unavailable);
    }
    if (present) throw JournalVariantRecoveryError(kind);
  }
}

}  // namespace JournalVariantMarkers
}  // namespace ravo
