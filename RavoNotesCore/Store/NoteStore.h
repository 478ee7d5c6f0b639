#pragma once
// NoteStore: the one door through which every write to notes and tags goes.
//
// Each operation is one write transaction on the library's single writer.
// After a commit the change notification is posted (when the store has a
// notifier); a failed write rolls back and posts nothing. Text updates are
// revision-checked: a writer names the revision it read and a newer stored
// revision refuses the write with StoreError::revisionConflict.
//
// Thread-safety: a store keeps no mutable state of its own (its retention
// object guards itself); every member may be called from any thread.
// Errors: StoreError, NotePrivacyError and DatabaseError pass to the caller.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/CaptureSource.h"
#include "RavoNotesCore/Database/ChangeNotifier.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Library/WikiLinkResolver.h"
#include "RavoNotesCore/Library/Workspace.h"
#include "RavoNotesCore/Model/SettingValues.h"  // TagPosition
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Store/NoteTextEdits.h"
#include "RavoNotesCore/Store/WriteGuard.h"

namespace ravo {

class AttachmentRetention;

class NoteStore {
 public:
  NoteStore(AppDatabase db, std::optional<ChangeNotifier> notifier, AppPaths paths);

  // A store with the same database, notifier, paths and retention object
  // whose writes also run `guard` (after this store's own guard, if any).
  [[nodiscard]] NoteStore guarded(WriteGuard guard) const;

  [[nodiscard]] const AppDatabase& db() const { return db_; }
  [[nodiscard]] const AppPaths& paths() const { return paths_; }
  [[nodiscard]] AttachmentRetention& retention() const { return *retention_; }
  [[nodiscard]] const std::optional<ChangeNotifier>& notifier() const { return notifier_; }

  // Runs body(Database&) in one write transaction with the guard, then posts
  // the change notification after the commit. Returns the body's result.
  template <class Body>
  auto write(Body&& body) const {
    return write(std::forward<Body>(body), [] {});
  }
  // The same, running afterCommit() between the commit and the notification
  // (installing files staged for the write, say); not run when the write fails.
  template <class Body, class AfterCommit>
  auto write(Body&& body, AfterCommit&& afterCommit) const {
    using Result = std::invoke_result_t<Body&, Database&>;
    if constexpr (std::is_void_v<Result>) {
      db_.pool()->write([&](Database& database) {
        runGuard(database, WriteStage::begin);
        body(database);
        runGuard(database, WriteStage::beforeCommit);
      });
      afterCommit();
      postChange();
    } else {
      Result result = db_.pool()->write([&](Database& database) {
        runGuard(database, WriteStage::begin);
        Result inner = body(database);
        runGuard(database, WriteStage::beforeCommit);
        return inner;
      });
      afterCommit();
      postChange();
      return result;
    }
  }

  // ---- Reads (each one read transaction) ----
  [[nodiscard]] std::optional<Note> note(std::string_view id) const;
  [[nodiscard]] std::optional<std::int64_t> revision(std::string_view id) const;
  // Every note in the location, the most recently modified first.
  [[nodiscard]] std::vector<Note> allNotes(NoteLocation location) const;
  // Display paths of the tags the note is pinned in, by tag key.
  [[nodiscard]] std::vector<std::string> tagPins(std::string_view noteId) const;
  // The note with that id inside an open transaction, or none.
  [[nodiscard]] static std::optional<Note> fetchNote(Database& db, std::string_view id);

  // ---- Naming a note by its title ----
  // The active note (in notes, not deleted) whose title key matches, the most
  // recently modified first, that also satisfies `filter` (an SQL condition
  // over the alias n, with `arguments` for its placeholders).
  [[nodiscard]] static std::optional<std::string> noteId(std::string_view title, std::string_view filter,
                                                         const StatementArguments& arguments, Database& db);

  // ---- Links and workspaces ----
  // The note (and heading) a wiki link in note `from` points to, in one read.
  [[nodiscard]] std::optional<WikiLinkResolver::Target> resolveWikiLink(const WikiLinkRef& ref,
                                                                        std::string_view from) const;
  // Records that the workspace was used now and prunes old entries, in one write.
  void recordWorkspaceUse(const Workspace& workspace, Date now) const;

  // ---- Creating and updating ----
  Note create(std::string_view text, Date now, std::optional<CaptureSource> captureSource = std::nullopt) const;
  // Inserts a new note row inside the caller's write; a new time-ordered id
  // is made from `now` when `id` is none. An existing id fails the insert.
  static Note insertNote(Database& db, std::optional<std::string> id, std::string_view text, Date now,
                         std::optional<CaptureSource> captureSource);
  // The revision-checked text update. Checks, in order: a pending lock
  // transition, a missing note, a locked note, a stale revision.
  Note updateText(std::string_view id, std::string_view text, std::int64_t expectedRevision, Date now,
                  bool preservingModifiedDate = false) const;
  // The same inside the caller's write (no guard, no notification).
  static Note updateTextInTransaction(Database& db, std::string_view id, std::string_view text,
                                      std::int64_t expectedRevision, Date now, bool preservingModifiedDate);

  // ---- New notes from an existing one ----
  // Each makes a new note and takes copies of every attachment file of the
  // source along (crash-safe: the copies are staged before the write and
  // installed after it; a failed write leaves none behind). A source that is
  // missing or locked throws StoreError::noteNotFound or noteLocked; a copy
  // that cannot be staged does not stop the operation.
  // The source's text in a new note in notes, unpinned and editable.
  Note duplicate(std::string_view id, Date now) const;
  // A text that could not be saved into its note, kept as a new note placed
  // like the source (location, creation date, global pin, and the pins of tags
  // the text carries); an import record of exactly this text moves to it.
  Note createConflictCopy(std::string_view sourceId, std::string_view text, Date now) const;
  // A piece of text taken out of a note, as a new note.
  Note createFromSelection(std::string_view sourceId, std::string_view text, Date now) const;

  // ---- Tags on notes ----
  void addTags(const std::vector<std::string>& paths, const std::vector<std::string>& ids, TagPosition position,
               Date now, bool preservingModifiedDate) const;
  void addTag(std::string_view path, const std::vector<std::string>& ids, TagPosition position, Date now,
              bool preservingModifiedDate) const {
    addTags({std::string(path)}, ids, position, now, preservingModifiedDate);
  }
  void removeTags(const std::vector<std::string>& paths, const std::vector<std::string>& ids, Date now,
                  bool preservingModifiedDate) const;
  void removeTag(std::string_view path, const std::vector<std::string>& ids, Date now,
                 bool preservingModifiedDate) const {
    removeTags({std::string(path)}, ids, now, preservingModifiedDate);
  }

  // ---- Location, pins and deletion ----
  void trash(const std::vector<std::string>& ids, Date now) const;
  void archive(const std::vector<std::string>& ids, Date now) const;
  void restore(const std::vector<std::string>& ids) const;
  void setPinned(const std::vector<std::string>& ids, bool pinned, const std::optional<std::string>& inTag) const;
  void setPins(const std::vector<std::string>& ids, bool pinned, const std::vector<std::string>& inTags,
               bool global) const;
  void deletePermanently(const std::vector<std::string>& ids) const;
  std::int64_t emptyTrash() const;
  std::vector<std::string> emptyTrash(const std::vector<std::string>& ids) const;
  // Deletes the rows (cascading to their derived rows) and the tags no longer
  // in use, inside the caller's write. Refuses a note with a pending lock
  // transition (NotePrivacyError::cleanupPending).
  static void deleteNoteRows(Database& db, const std::vector<std::string>& ids);

 private:
  NoteStore(AppDatabase db, std::optional<ChangeNotifier> notifier, AppPaths paths,
            std::shared_ptr<AttachmentRetention> retention, WriteGuard guard);

  void runGuard(Database& db, WriteStage stage) const {
    if (writeGuard_) writeGuard_(db, stage);
  }
  void postChange() const;
  // The shared frame of the three operations above: body inserts the note
  // with the given new id inside the write.
  Note copyingAttachments(std::string_view sourceId, Date now,
                          const std::function<Note(Database&, const std::string& newId)>& body) const;
  void changeLocation(const std::vector<std::string>& ids, std::string_view assignments,
                      const std::optional<Date>& value) const;

  // Constant after construction.
  AppDatabase db_;
  std::optional<ChangeNotifier> notifier_;
  AppPaths paths_;
  std::shared_ptr<AttachmentRetention> retention_;
  WriteGuard writeGuard_;
};

}  // namespace ravo
