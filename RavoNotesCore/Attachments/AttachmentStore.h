#pragma once
// Adds, copies, renames, deletes and locates the attachment files of
// unlocked notes.
//
// A note's attachments are plain files in `Attachments/<noteId>/`; within one
// folder no two names share a filename key (NFC, lower case). Every changing
// operation runs inside one write transaction of the library database and is
// refused while the note is locked (StoreError::noteLocked), while its lock
// or unlock is in progress (NotePrivacyError::cleanupPending), or while an
// earlier staging batch of the note is unfinished: such a batch is recovered
// once and the operation retried; if it is still there the operation fails
// with FileWriteError "The note's pending attachments could not be
// recovered.", or with FileError::batchLocked while another process is
// writing it.
//
// The store writes no Markdown: callers write or rewrite the link with
// AttachmentMarkdown using the name the store returns, which may differ from
// the one asked for.
//
// A plain value; copies are equivalent and may be used from any thread. Its
// operations block on disk and database work.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"

namespace ravo {

class AttachmentStore {
 public:
  // Uses the library's attachments folder; no file-system access.
  AttachmentStore(const AppPaths& paths, AppDatabase database);
  AttachmentStore(AttachmentFiles files, AppDatabase database);

  [[nodiscard]] const AttachmentFiles& files() const { return files_; }
  [[nodiscard]] const AppDatabase& database() const { return database_; }

  // Stores the bytes under the first free form of usableName(filename);
  // returns the stored name.
  std::string add(std::string_view data, std::string_view filename, std::string_view noteId) const;
  // Stores a copy of a file (named after its last path component); its
  // quarantine marking is inherited. Returns the stored name.
  std::string add(const std::filesystem::path& file, std::string_view noteId) const;

  // Stores the items under free names (made usable, unique by key against the
  // folder and every attachment row of the note, deleted ones included), in
  // one crash-safe batch. With a guard, refuses unless the note and the
  // guard's source file are still as the caller saw them
  // (AttachmentSourceGuard::Failure, StoreError::noteNotFound). Returns the
  // names in input order.
  std::vector<std::string> addBatch(const std::vector<ImportedAttachment>& items, std::string_view noteId,
                                    const std::optional<AttachmentSourceGuard>& guard = std::nullopt) const;

  // ---- One file added together with a change of the note's text ----
  // The file and the text that links it commit in one write, so a kill at any
  // instant leaves both or neither (recovery finishes or throws away the
  // batch):
  //   1. stageAdding, outside any write: settles an unfinished batch of the
  //      note left by a crash, then writes the bytes into a new batch;
  //   2. recordAdding, inside the caller's write: refuses as the other
  //      changing operations do, settles the first free form of the name
  //      asked for (against the folder and every attachment row of the note)
  //      and records the batch; the caller then writes the link with the
  //      name returned (the write may run it again);
  //   3. after the caller's commit, install; after a failed write, discard.
  // stageAdding throws what stage and the pending check throw; recordAdding
  // throws the refusals and database errors, ending the caller's write.
  [[nodiscard]] AttachmentFiles::Staged stageAdding(std::string_view data, std::string_view filename,
                                                    std::string_view noteId) const;
  [[nodiscard]] std::string recordAdding(AttachmentFiles::Staged& staged, std::string_view filename,
                                         Database& db) const;
  // Moves the file into place; what fails is left for the next recovery and
  // logged. Never throws.
  void install(AttachmentFiles::Staged& staged) const noexcept;
  void discard(AttachmentFiles::Staged& staged) const noexcept;

  // Copies a file of one note into another under its own name or the next
  // free one; returns the name in the target note. FileError::invalidFilename
  // when the name is no regular file of the source note.
  std::string copy(std::string_view filename, std::string_view fromNoteId, std::string_view toNoteId) const;

  // Gives the file a second name (the first free form of usableName(wished))
  // and returns it. The old name stays until the note store prunes it once
  // the note no longer refers to it. FileError::invalidFilename when the old
  // name is no regular file of the note.
  std::string rename(std::string_view filename, std::string_view wished, std::string_view noteId) const;

  // Removes the file. FileError::invalidFilename when it is no regular file
  // of the note.
  void remove(std::string_view filename, std::string_view noteId) const;

  // The path of an attachment of an unlocked note, or none. The first form
  // reads inside the caller's connection and throws only database errors; the
  // second reads on its own and gives none on any error.
  [[nodiscard]] std::optional<std::filesystem::path> url(std::string_view filename, std::string_view noteId,
                                                         Database& db) const;
  [[nodiscard]] std::optional<std::filesystem::path> url(std::string_view filename,
                                                         std::string_view noteId) const noexcept;

  // Any wished name made fit for an attachment folder (never fails).
  [[nodiscard]] static std::string usableName(std::string_view wished);

 private:
  template <class Body>
  auto withRecovery(const std::vector<std::string>& noteIds, Body&& body) const;
  void checkPending(const std::vector<std::string>& noteIds, bool afterRecovery, Database& db) const;
  // The keys of every name the note's folder or attachment rows hold.
  [[nodiscard]] std::set<std::string> takenKeys(const std::string& noteId, Database& db) const;
  // The path of an existing regular file of the note folder, or none.
  [[nodiscard]] std::optional<std::filesystem::path> fileURL(std::string_view filename, std::string_view noteId) const;

  AttachmentFiles files_;
  AppDatabase database_;
};

}  // namespace ravo
