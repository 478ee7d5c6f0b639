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
#include <map>
#include <memory>
#include <optional>
#include <set>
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
#include "RavoNotesCore/Store/BrowserRecovery.h"
#include "RavoNotesCore/Store/ImportedNote.h"
#include "RavoNotesCore/Store/JournalRecoveryGeneration.h"
#include "RavoNotesCore/Store/LinkRewrite.h"
#include "RavoNotesCore/Store/NoteMerge.h"
#include "RavoNotesCore/Store/NoteMergePlan.h"
#include "RavoNotesCore/Store/NoteTextEdits.h"
#include "RavoNotesCore/Store/TemplateExpansion.h"
#include "RavoNotesCore/Store/WriteGuard.h"
#include "RavoNotesCore/Text/NoteType.h"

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
    using Result = std::invoke_result_t<Body&, Database&>;
    if constexpr (std::is_void_v<Result>) {
      db_.pool()->write([&](Database& database) {
        runGuard(database, WriteStage::begin);
        body(database);
        runGuard(database, WriteStage::beforeCommit);
      });
      postChange();
    } else {
      Result result = db_.pool()->write([&](Database& database) {
        runGuard(database, WriteStage::begin);
        Result inner = body(database);
        runGuard(database, WriteStage::beforeCommit);
        return inner;
      });
      postChange();
      return result;
    }
  }

  // ---- Reads (each one read transaction) ----
  [[nodiscard]] std::optional<Note> note(std::string_view id) const;
  [[nodiscard]] std::optional<std::int64_t> revision(std::string_view id) const;
  // Every note in the location, the most recently modified first.
  [[nodiscard]] std::vector<Note> allNotes(NoteLocation location) const;
  // The note with that id inside an open transaction, or none.
  [[nodiscard]] static std::optional<Note> fetchNote(Database& db, std::string_view id);

  // ---- Naming a note by its title ----
  // The one or two keys a title is looked up by (none for a blank title).
  [[nodiscard]] static std::vector<std::string> titleLookupKeys(std::string_view title);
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

  // ---- Recovery notes for text that could not be saved into its note ----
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

  // ---- File clean-up ----
  static constexpr std::chrono::seconds attachmentGracePeriod{600};
  // False when the note exists; otherwise sets its journal aside, removes its
  // folders and returns true. Throws when the journal cannot be set aside.
  bool removeFilesIfDeleted(std::string_view noteId) const;
  // Removes the note's attachment files that its text no longer refers to and
  // that are older than the grace period. Never throws.
  std::vector<std::string> removeUnreferencedAttachments(std::string_view noteId,
                                                         const std::vector<std::string>& keeping, Date now) const;
  std::int64_t removeUnreferencedAttachments() const;
  // Removes journal files and attachment and thumbnail folders of deleted notes.
  void removeFilesOfDeletedNotes(const std::vector<std::string>& ids) const;

  // ---- Wiki links following a renamed title or heading ----
  // The state of the stored note, or none when there is no such note.
  [[nodiscard]] std::optional<LinkTargetState> linkTargetState(std::string_view id) const;
  // Rewrites, in one write, the links that pointed to the note `id` under its
  // `previous` title or renamed heading. Notes in `skipping` are left alone
  // and reported; a note in `deferringIfTouching` that would change makes
  // the call write nothing and report `deferred`. Throws StoreError
  // (noteNotFound, noteLocked, revisionConflict),
  // NotePrivacyError::cleanupPending and DatabaseError; all or nothing.
  LinkRewriteResult rewriteWikiLinks(std::string_view id, const LinkTargetState& previous,
                                     const std::set<std::string>& skipping,
                                     const std::set<std::string>& deferringIfTouching, Date now) const;
  // Write the other text of each note still holding the expected one; the
  // ids written, in order. Notes edited since are left out.
  std::vector<std::string> undoLinkRewrite(const LinkRewriteResult& result, Date now) const;
  std::vector<std::string> redoLinkRewrite(const LinkRewriteResult& result, Date now) const;

  // ---- Notes from templates ----
  // Each expands the template (Templates::instantiate) outside any
  // transaction and stores the result as a new note in one write, dated the
  // context's `now`. The id forms read the template note first: any
  // unlocked note serves (StoreError::noteNotFound, StoreError::noteLocked).
  // This form stores the expansion as it is, adding no tags.
  TemplateNote createFromTemplate(std::string_view templateId, const TemplateContext& context) const;
  // These add the extra tags the expansion lacks and the workspace's tag
  // when no tag of the note lies in it, as one tag line at `tagPosition`
  // (StoreError::invalidTag for an extra tag that is no tag).
  TemplateNote createFromTemplate(std::string_view templateId, const TemplateContext& context,
                                  const std::optional<Workspace>& workspace, TagPosition tagPosition,
                                  const std::vector<std::string>& extraTags) const;
  TemplateNote createFromTemplateText(std::string_view templateText, const TemplateContext& context,
                                      const std::optional<Workspace>& workspace, TagPosition tagPosition,
                                      const std::vector<std::string>& extraTags) const;

  // ---- Merging notes into one, and undoing it ----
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
  // The names in the note's attachment folder not beginning with "."; none
  // when it cannot be listed.
  [[nodiscard]] std::vector<std::string> attachmentFolderNames(std::string_view noteId) const;

  // ---- Imported notes and their external references ----
  // Each import write stages the draft's attachment files first (an invalid
  // or repeated name throws AttachmentFiles::FileError before anything is
  // written), stores in one write and installs the files after the commit.
  // Text line endings become LF; dates are rounded to whole milliseconds;
  // a new note's id carries the draft's creation time. A tombstoned external
  // reference throws StoreError::externalRefTombstoned and nothing remains.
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
  // Display paths of the tags the note is pinned in, by tag key (one read).
  [[nodiscard]] std::vector<std::string> tagPins(std::string_view noteId) const;

  // Whole milliseconds, rounded half away from zero.
  [[nodiscard]] static Date millisecondDate(Date date);
  // Lower-case hex SHA-256 of the text with its line endings made line feeds.
  [[nodiscard]] static std::string textHash(std::string_view text);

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
  void removeNoteFolders(std::string_view noteId) const;

  // Constant after construction.
  AppDatabase db_;
  std::optional<ChangeNotifier> notifier_;
  AppPaths paths_;
  std::shared_ptr<AttachmentRetention> retention_;
  WriteGuard writeGuard_;
};

}  // namespace ravo
