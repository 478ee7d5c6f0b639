#pragma once
// What an editor needs of the application around it: note sessions, the
// notes' lock state, the store's reads and a few notices. The application's
// environment implements it; tests implement it over a temporary library.
//
// Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/EditorBridge/BridgeRecords.h"

namespace ravo {
class NoteSession;
}

namespace ravo::app {

class EditorEnvironment {
 public:
  virtual ~EditorEnvironment() = default;

  // The note's open session, opened when there is none. Throws what opening
  // throws (a missing note, a locked note without its key, journal errors).
  [[nodiscard]] virtual std::shared_ptr<NoteSession> session(const std::string& noteId) = 0;
  // The note's open session, never opening one.
  [[nodiscard]] virtual std::shared_ptr<NoteSession> existingSession(const std::string& noteId) = 0;
  // The note exists, is locked, and the notes are locked.
  [[nodiscard]] virtual bool needsUnlock(const std::string& noteId) = 0;
  // The notes are unlocked: a locked note may be read.
  [[nodiscard]] virtual bool notesUnlocked() = 0;
  // The session belongs to a locked note (its journal is sealed).
  [[nodiscard]] virtual bool isKeyedSession(const NoteSession& session) = 0;
  // A library-wide operation refuses edits for now.
  [[nodiscard]] virtual bool editsFrozen() = 0;
  // Reads a note; nothing when it does not exist. Throws on read errors.
  [[nodiscard]] virtual std::optional<Note> note(const std::string& noteId) = 0;
  // The note's folded headings; throws on read errors.
  [[nodiscard]] virtual std::vector<FoldEntry> foldState(const std::string& noteId) = 0;
  virtual void setFoldState(const std::string& noteId, const std::vector<FoldEntry>& folds) = 0;
  // The note was opened in an editor now.
  virtual void recordOpen(const std::string& noteId) = 0;
  // A conflict copy was made to keep text the page handed over.
  virtual void conflictCopyCreated(const std::string& noteId) = 0;
};

}  // namespace ravo::app
