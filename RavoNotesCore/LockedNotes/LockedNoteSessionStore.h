#pragma once
// The store an editing session of a locked note works through: the same four
// operations as for a plain note, served by the access that holds the notes
// key, so the note's text stays sealed at rest. Once the access is revoked
// every operation fails with NotePrivacyError::accessRevoked.
#include <memory>

#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/Session/NoteSessionStore.h"

namespace ravo {

class LockedNoteSessionStore final : public NoteSessionStore {
 public:
  explicit LockedNoteSessionStore(std::shared_ptr<const LockedNoteAccess> access) : access_(std::move(access)) {}

  std::optional<Note> note(std::string_view id) override { return access_->note(id); }
  Note updateText(std::string_view id, std::string_view text, std::int64_t expectedRevision, Date now) override {
    return access_->updateText(id, text, expectedRevision, now);
  }
  Note createConflictCopy(std::string_view of, std::string_view text, Date now) override {
    return access_->createConflictCopy(of, text, now);
  }
  BrowserRecoveryResult preserveBrowserRecovery(std::string_view noteId, std::string_view text,
                                                std::int64_t baseRevision, Date now) override {
    return access_->preserveBrowserRecovery(noteId, text, baseRevision, now);
  }
  AttachmentRetention* retention() override { return &access_->store().retention(); }

 private:
  std::shared_ptr<const LockedNoteAccess> access_;
};

}  // namespace ravo
