#pragma once
// NoteImporter: imported notes and their external references, written
// through a NoteStore (its guard and change notification included).
//
// Each import write stages the draft's attachment files first (an invalid or
// repeated name throws AttachmentFiles::FileError before anything is
// written), stores in one write and installs the files after the commit.
// Text line endings become LF; dates are rounded to whole milliseconds; a new
// note's id carries the draft's creation time. A tombstoned external
// reference throws StoreError::externalRefTombstoned and nothing remains.
//
// Thread-safety: as the store's; a NoteImporter holds a copy of the store.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Store/ImportedNote.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo {

class NoteImporter {
 public:
  explicit NoteImporter(NoteStore store) : store_(std::move(store)) {}

  Note importNote(const ImportedNoteDraft& draft, const std::optional<ExternalRefWrite>& externalRef) const;
  // Text, modification date, placement and pins from the draft; its files added.
  // Throws NotePrivacyError, noteNotFound, noteLocked, revisionConflict.
  Note replaceImported(std::string_view noteID, const ImportedNoteDraft& draft, std::int64_t expectedRevision,
                       const std::optional<ExternalRefWrite>& externalRef) const;
  // Like replaceImported, but the note's text, creation date and files stay.
  Note applyImportedMetadata(std::string_view noteID, const ImportedNoteDraft& draft, std::int64_t expectedRevision,
                             const std::optional<ExternalRefWrite>& externalRef) const;
  // The source's rows by external id (one read); undecodable metadata reads as none.
  [[nodiscard]] std::map<std::string, ExternalRef> externalRefs(std::string_view source) const;

 private:
  NoteStore store_;
};

}  // namespace ravo
