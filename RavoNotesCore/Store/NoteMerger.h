#pragma once
// NoteMerger: merging notes into a new one, with copies of their attachment
// files, and taking a merge back, written through a NoteStore (its guard and
// change notification included).
//
// Thread-safety: as the store's; a NoteMerger holds a copy of the store.
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Store/NoteMerge.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo {

class NoteMerger {
 public:
  explicit NoteMerger(NoteStore store) : store_(std::move(store)) {}

  // A new note from the notes in order (repeats dropped) with copies of the
  // attachment files its text links; global and tag pins carry over; the
  // sources go to the trash. Throws NoteMergeError (needsTwoNotes,
  // noteInTrash), StoreError (noteNotFound, noteLocked, revisionConflict when
  // a source changed meanwhile), NotePrivacyError and file errors of staging;
  // on failure nothing is written and no file is left behind.
  NoteMergeResult merge(const std::vector<std::string>& ids, Date now) const;
  // Puts the sources back where they were; deletes the merged note (and its
  // files) when all came back and it was not changed, else trashes it.
  void undoMerge(const NoteMergeResult& result, Date now) const;

 private:
  // The names in the note's attachment folder not beginning with "."; none
  // when it cannot be listed.
  [[nodiscard]] std::vector<std::string> attachmentFolderNames(std::string_view noteId) const;

  NoteStore store_;
};

}  // namespace ravo
