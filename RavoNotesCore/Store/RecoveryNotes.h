#pragma once
// RecoveryNotes: text that could not be saved into its note, kept in a
// recovery note of its own, written through a NoteStore (its guard and
// change notification included).
//
// Thread-safety: as the store's; a RecoveryNotes holds a copy of the store.
#include <cstdint>
#include <string_view>

#include "RavoNotesCore/Store/BrowserRecovery.h"
#include "RavoNotesCore/Store/JournalRecoveryGeneration.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo {

class RecoveryNotes {
 public:
  explicit RecoveryNotes(NoteStore store) : store_(std::move(store)) {}

  // Keeps `text` (line endings normalised), which was edited from revision
  // `baseRevision` of note `noteId`, in a recovery note whose id derives from
  // the note id, the revision and the text, so a repeated call finds the note
  // made before (created false). In one write. Throws FileOperationError:
  // writeNoPermission when the note is locked, or gone while the library has a
  // lock vault or a pending lock transition; writeFileExists when the derived
  // id is taken by a note that is locked, deleted, not in notes or holds
  // another text; writeUnknown when the note read back after the write does
  // not hold exactly the text.
  BrowserRecoveryResult preserveBrowserRecovery(std::string_view noteId, std::string_view text,
                                                std::int64_t baseRevision, Date now) const;
  // The same for a journal whose note is missing or changed, with the
  // generation record of `context`: the same recovery again finds the same
  // note while it exists and is not `context.avoidingID`; otherwise the next
  // generation is used.
  BrowserRecoveryResult restoreMissingJournalText(std::string_view noteId, std::string_view text,
                                                  std::int64_t baseRevision, Date now,
                                                  const JournalRecoveryContext& context) const;
  // True when the library shows no trace of note locking (no lock vault on
  // either sync back end, no pending lock transition): plain recovery notes
  // may be written for notes that are gone. One read.
  [[nodiscard]] bool canRecoverMissingJournalPlain() const;
  // The same inside an open transaction.
  [[nodiscard]] static bool plainRecoveryAllowed(Database& db);

 private:
  NoteStore store_;
};

}  // namespace ravo
