#pragma once
// NoteFileCleanup: keeping a library's folders in step with its database
// through a NoteStore: the files of deleted notes, and attachment files that
// no note refers to any more. The store runs the first after its deletes; the
// application runs the library-wide attachment clean-up at launch.
//
// Thread-safety: as the store's; a NoteFileCleanup holds a copy of the store.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo {

class NoteFileCleanup {
 public:
  explicit NoteFileCleanup(NoteStore store) : store_(std::move(store)) {}

  static constexpr std::chrono::seconds attachmentGracePeriod{600};

  // False when the note exists; otherwise sets its journal aside, removes its
  // folders and returns true. Throws when the journal cannot be set aside.
  bool removeFilesIfDeleted(std::string_view noteId) const;
  // Removes the note's attachment files that its text no longer refers to and
  // that are older than the grace period at `now`. Never throws.
  std::vector<std::string> removeUnreferencedAttachments(std::string_view noteId,
                                                         const std::vector<std::string>& keeping, Date now) const;
  // The same for every note with an attachment folder or a removed
  // attachment row, at the library clock's now; how many files went.
  std::int64_t removeUnreferencedAttachments() const;
  // Removes journal files and attachment and thumbnail folders of deleted notes.
  void removeFilesOfDeletedNotes(const std::vector<std::string>& ids) const;

 private:
  void removeNoteFolders(std::string_view noteId) const;

  NoteStore store_;
};

}  // namespace ravo
