#pragma once
// Every open note session of the process, listed by journal folder and note
// id, so that recovery steps that would discard or move journals can tell
// which notes are being edited.
//
// A destructive step takes a NoteSessionFence (a snapshot of the covered live
// sessions) first and acts only while a fresh snapshot still equals it: no
// covered session opened, closed, went away, applied an edit or committed
// meanwhile. The invalidation that follows runs in the same main-loop turn,
// so nothing can slip in between.
//
// The registry holds sessions weakly and never keeps one alive. Folders are
// compared after normalising: dot segments removed and symbolic links
// resolved. Main loop only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class NoteSession;

struct NoteSessionFence {
  struct Stamp {
    std::string registrationID;
    std::string noteID;
    std::int64_t revision = 0;
    std::int64_t committedStoreRevision = 0;
    friend auto operator<=>(const Stamp&, const Stamp&) = default;
  };
  std::filesystem::path directory;
  std::set<std::string> noteIDs;
  std::set<Stamp> stamps;
  friend bool operator==(const NoteSessionFence&, const NoteSessionFence&) = default;
};

class NoteSessionFenceError : public Error {
 public:
  enum class Kind { stale };
  explicit NoteSessionFenceError(Kind kind = Kind::stale) : kind(kind) {}
  [[nodiscard]] std::string description() const override {
    return "A note was edited meanwhile; the recovery step was not carried out.";
  }
  Kind kind;
};

namespace NoteSessionRegistry {

void registerSession(const std::shared_ptr<NoteSession>& session, const std::filesystem::path& journalDirectory,
                     const std::string& noteID);
[[nodiscard]] NoteSessionFence captureFence(const std::filesystem::path& journalDirectory,
                                            const std::set<std::string>& noteIDs);
[[nodiscard]] std::set<std::string> liveSessionIDs(const std::filesystem::path& journalDirectory);
// Notes of live sessions opened on locked notes whose text differs from what
// they committed.
[[nodiscard]] std::set<std::string> unsavedLockedNoteIDs(const std::filesystem::path& journalDirectory);
void invalidateSessions(const std::filesystem::path& journalDirectory, const std::set<std::string>& noteIDs);
void invalidateSessions(const std::filesystem::path& journalDirectory, const std::set<std::string>& noteIDs,
                        const NoteSessionFence& fence);
// The form folders are compared in.
[[nodiscard]] std::filesystem::path normalizedDirectory(const std::filesystem::path& directory);

}  // namespace NoteSessionRegistry
}  // namespace ravo
