#pragma once
// The four operations through which a note session reads and writes its note.
// NoteStore serves plain notes (PlainNoteSessionStore); the locked-note access
// serves locked ones and keeps their text sealed at rest.
//
// Every operation throws; a writing one runs in one transaction, so a thrown
// error leaves the library unchanged. Called on the session's thread.
#include <cstdint>
#include <optional>
#include <string_view>

#include "RavoNotesCore/Attachments/AttachmentRetention.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Store/BrowserRecovery.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/RecoveryNotes.h"

namespace ravo {

class NoteSessionStore {
 public:
  virtual ~NoteSessionStore() = default;
  // The stored note with its current text, or none.
  [[nodiscard]] virtual std::optional<Note> note(std::string_view id) = 0;
  // Replaces the text if the stored revision is still `expectedRevision`;
  // else throws StoreError::revisionConflict and writes nothing.
  virtual Note updateText(std::string_view id, std::string_view text, std::int64_t expectedRevision, Date now) = 0;
  // A new note holding `text` as a conflict copy of note `of`.
  virtual Note createConflictCopy(std::string_view of, std::string_view text, Date now) = 0;
  // Keeps text the editor still held so that it survives (NoteStore.h).
  virtual BrowserRecoveryResult preserveBrowserRecovery(std::string_view noteId, std::string_view text,
                                                        std::int64_t baseRevision, Date now) = 0;
  // Where an open session registers its note, so that nothing prunes its
  // attachment files or locks it under the editor; none for a store nobody
  // prunes or locks. Owned by the store.
  [[nodiscard]] virtual AttachmentRetention* retention() { return nullptr; }
};

class PlainNoteSessionStore final : public NoteSessionStore {
 public:
  explicit PlainNoteSessionStore(NoteStore store) : store_(std::move(store)) {}
  std::optional<Note> note(std::string_view id) override { return store_.note(id); }
  Note updateText(std::string_view id, std::string_view text, std::int64_t expectedRevision, Date now) override {
    return store_.updateText(id, text, expectedRevision, now);
  }
  Note createConflictCopy(std::string_view of, std::string_view text, Date now) override {
    return store_.createConflictCopy(of, text, now);
  }
  BrowserRecoveryResult preserveBrowserRecovery(std::string_view noteId, std::string_view text,
                                                std::int64_t baseRevision, Date now) override {
    return RecoveryNotes(store_).preserveBrowserRecovery(noteId, text, baseRevision, now);
  }
  AttachmentRetention* retention() override { return &store_.retention(); }

 private:
  NoteStore store_;
};

}  // namespace ravo
