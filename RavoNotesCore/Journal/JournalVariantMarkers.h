#pragma once
// The markers a journal variant recovery leaves in the journal folder while
// it is unfinished, and the check that keeps an editing session off a note
// that has one.
//
// Names: ".variant-confirm-" or ".variant-aborted-", then the lowercase hex
// SHA-256 of the note id's UTF-8 bytes, then ".json".
#include <filesystem>
#include <string>
#include <string_view>

#include "RavoNotesCore/Support/Error.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {

class JournalVariantRecoveryError : public Error {
 public:
  enum class Kind { noPairs, tooMany, changed, unavailable, requiresKey, sealedAmbiguous, partialReplayBlocked };
  explicit JournalVariantRecoveryError(Kind kind) : kind(kind) {}
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const JournalVariantRecoveryError& a, const JournalVariantRecoveryError& b) {
    return a.kind == b.kind;
  }
  Kind kind;
};

namespace JournalVariantMarkers {

[[nodiscard]] std::string confirmationMarkerName(std::string_view noteId);
[[nodiscard]] std::string abortedMarkerName(std::string_view noteId);

// Returns when neither marker of the note exists. Anything under the
// confirmation name (a folder or a dangling link included) throws
// requiresKey, under the aborted name partialReplayBlocked; when the folder
// cannot be examined, unavailable: the check fails closed.
void requireNoPendingVariants(std::string_view noteId, const std::filesystem::path& directory, FileSystem& fs);

}  // namespace JournalVariantMarkers
}  // namespace ravo
