#pragma once
// The database steps that every write of a locked note shares, and the marker
// that a lock or unlock leaves until its file work is finished.
//
// Each runs inside a write transaction the caller holds, never takes the key
// lock, never touches files and passes every statement error on (the
// caller's write then rolls everything back).
//
// A locked note's attachment rows are named by the stored names of their
// sealed files ("<attachment id>.qch"), carry ocrState 'locked' and nothing
// derived from the files, and are marked deleted while the note's text does
// not refer to their attachment name.
//
// The marker is one `privacy_transition` row per note:
//   noteId        the note in transition
//   targetLocked  1 for a lock, 0 for an unlock
//   filenames     JSON array of the names its attachment folder keeps once
//                 the cleanup is done, sorted by bytes, e.g. ["a.png","b.pdf"]
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/Note.h"

namespace ravo {

class Database;
class SymmetricKey;

// Upserts one attachment row per entry of the resolved ids of the two maps
// (see LockedNotePayload::resolvedAttachmentIDs), deleted when `text` does
// not refer to the name. A row of that id under another note is never
// touched: the write fails with NotePrivacyError::invalidPayload. Rows whose
// id is not in the maps are left alone.
void writeLockedAttachmentRows(std::string_view text, const std::map<std::string, std::string>& attachments,
                               const std::optional<std::map<std::string, std::string>>& attachmentIDs,
                               std::string_view noteId, Database& db);

// NotePrivacyError::cleanupPending while a marker names the note, then
// pendingAttachments while a `staging_batch` row does.
void requireNoPendingWork(std::string_view noteId, Database& db);

// Deletes the rows a locked note does not keep (search content, headings,
// outgoing links, statistics, interface state), scrubs its other plaintext
// traces, and rebuilds both full-text indexes so no token of its text
// survives in them.
void clearDerivedRows(std::string_view noteId, Database& db);

// When a note becomes locked: deletes its hidden focus entries, clears the
// content hashes of its notification ledger, and keeps only its next
// unfired reminder, with that reminder's text anchor cleared.
void scrubPlaintextTraces(std::string_view noteId, Database& db);

// The note's row; StoreError noteNotFound when there is none.
[[nodiscard]] Note requireNote(std::string_view noteId, Database& db);

// Writes (or replaces) the note's marker.
void recordPrivacyTransition(std::string_view noteId, bool targetLocked, std::vector<std::string> filenames,
                             Database& db);

// Inserts a new note that is locked from the start (journal recovery): its
// payload holds `text` (line endings normalised) and no attachments; title,
// title key, tags and note type in the clear; revision 1; dated now. Returns
// the row with the plain text in `text`. An existing id fails the insert. No
// marker is written: there are no plain files to remove.
[[nodiscard]] Note insertLockedNote(std::string_view id, std::string_view text, const SymmetricKey& key, Database& db);

}  // namespace ravo
