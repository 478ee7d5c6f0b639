#pragma once
// The object every automation write goes through.
//
// One service is built per operation over the opened library (its database
// and the note writer of its store), the automation context and the caller's
// tag scope. Writes of one note run through modifyNote: resolve the note, then
// inside one write transaction check it, compute the new text from the text
// stored at that moment and write it, so another writer that got in first
// never makes the write fail (a base hash, where one is named, is checked
// there too). With an active scope, a guard inside every write transaction
// keeps the note within the scope.
//
// A service is used by one thread at a time; the hooks may be called from
// the thread of the database's writer.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/NoteSections.h"
#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "RavoNotesAutomation/Service/LibraryErrors.h"
#include "RavoNotesAutomation/Service/NoteRecord.h"
#include "RavoNotesAutomation/Service/NoteScope.h"
#include "RavoNotesAutomation/Service/NoteSelector.h"
#include "RavoNotesAutomation/Service/NoteWriter.h"
#include "RavoNotesCore/Database/AppDatabase.h"

namespace ravo {

// The records of one note before and after a write (equal when nothing was
// written).
struct MutationResult {
  NoteRecord before;
  NoteRecord after;

  // The after record's fields (without content) whose values differ from the
  // before record's, sorted by key.
  [[nodiscard]] JSONValue changedFields() const;
};

// The highest note rowid seen when a note-creating write began, shared by
// the two stages of its guard.
struct RowMark {
  std::mutex lock;
  std::optional<std::int64_t> stored;  // guarded by lock
};

// What the scope guard checks in one write.
struct WriteScope {
  bool creating = false;
  std::shared_ptr<RowMark> mark = std::make_shared<RowMark>();
  std::vector<std::string> noteIds;
  std::optional<std::string> referencedNoteId;
  NoteScope scope;
  std::vector<std::pair<std::string, std::string>> scopeTags;  // (tag key, tag path)
  std::optional<std::pair<std::string, std::string>> subtree;
};

class AutomationService {
 public:
  using Check = std::function<void(const Note&)>;
  using Apply = std::function<std::string(const Note&, const NoteSections&)>;
  // Like Apply, with the connection of the write it runs in, for work that
  // must commit or roll back with the text.
  using ApplyInWrite = std::function<std::string(const Note&, const NoteSections&, Database&)>;

  AutomationService(AppDatabase database, std::shared_ptr<NoteWriter> writer, AutomationContext context,
                    NoteScope scope, NoteRecord::AttachmentExists attachmentExists);

  // Observation points: once before the write transaction of a note write
  // (with 0; with the attempt number for callers that still retry), and once
  // after a write committed.
  std::function<void(int attempt)> beforeCommit;
  std::function<void()> afterCommit;

  [[nodiscard]] const NoteScope& scope() const { return scope_; }
  [[nodiscard]] const AutomationContext& context() const { return context_; }
  [[nodiscard]] const NoteRecord::AttachmentExists& attachmentExists() const { return attachmentExists_; }
  [[nodiscard]] const AppDatabase& database() const { return database_; }
  [[nodiscard]] NoteWriter& writer() const { return *writer_; }

  // Runs body in one read transaction; errors mapped as read errors.
  template <class Body>
  auto read(Body&& body) {
    try {
      return database_.pool()->read(std::forward<Body>(body));
    } catch (...) {
      throw fromReadError(std::current_exception());
    }
  }

  // The common write path of one existing note (see the header comment).
  // `check` runs right after the note is resolved; `afterWrite` once after a
  // successful store write; `apply` computes the new text. Throws
  // AutomationError; nothing is written when it throws before the store.
  MutationResult modifyNote(const NoteSelector& selector, bool preservingModifiedDate, const Check& check,
                            const std::function<void()>& afterWrite, const Apply& apply);
  MutationResult modifyNote(const NoteSelector& selector, bool preservingModifiedDate, const Check& check,
                            const std::function<void()>& afterWrite, const ApplyInWrite& apply);

  // The note's record as it now is (in scope), after a write; errors after a
  // committed write carry {"committed": true}.
  NoteRecord recordAfterWrite(const Note& note, bool committed);
  NoteRecord recordAfterWrite(const std::string& id, bool committed);

  // The guard handed to the store when the scope is active.
  void scopeGuard(Database& db, WriteStage stage, const WriteScope& writeScope) const;

  // An error raised after a write committed, rewritten to say so.
  [[nodiscard]] static AutomationError committed(const AutomationError& error);
  // Errors of a store write: AutomationError unchanged, a revision conflict
  // as busy, SQLite busy as busy, anything else internal.
  [[nodiscard]] static AutomationError fromWriteError(const std::exception_ptr& error);

 private:
  [[nodiscard]] std::vector<NoteRecord> loadRecords(const std::vector<Note>& notes, Database& db) const;
  [[nodiscard]] WriteGuard guardFor(WriteScope writeScope) const;

  AppDatabase database_;
  std::shared_ptr<NoteWriter> writer_;
  AutomationContext context_;
  NoteScope scope_;
  NoteRecord::AttachmentExists attachmentExists_;
};

}  // namespace ravo
