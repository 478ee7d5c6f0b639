// Recovery notes: text that could not be saved into its note is kept in a
// note of its own whose id derives from the note, the revision and the text.
#include "RavoNotesCore/Store/RecoveryNotes.h"

#include <optional>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

bool any(Database& db, std::string_view sql) {
  return db.fetchValue<bool>(sql).value_or(true);
}

// No notes-lock vault: no notes-password envelope and no key bundle waiting
// in the given sync back end's queues. Leans to "present" on doubt, which
// only keeps plain text from being written.
bool lockVaultIsAbsent(Database& db, bool cloudBackEnd) {
  if (any(db, "SELECT EXISTS(SELECT 1 FROM crypto_envelope)")) return false;
  if (any(db, "SELECT EXISTS(SELECT 1 FROM sync_dirty WHERE entityType='keyBundle' AND NOT tombstone)")) return false;
  if (cloudBackEnd) {
    return !any(db,
                "SELECT EXISTS(SELECT 1 FROM ck_remote WHERE entityType='keyBundle') OR "
                "EXISTS(SELECT 1 FROM ck_inflight WHERE entityType='keyBundle') OR "
                "EXISTS(SELECT 1 FROM ck_missing WHERE entityType='keyBundle') OR "
                "EXISTS(SELECT 1 FROM ck_quarantine WHERE entityType='keyBundle')");
  }
  return !any(db,
              "SELECT EXISTS(SELECT 1 FROM sync_inbox WHERE entityType='keyBundle') OR "
              "EXISTS(SELECT 1 FROM sync_outbox WHERE entityType='keyBundle')");
}

[[noreturn]] void fail(FileOperationError::Kind kind) {
  throw FileOperationError(kind);
}

BrowserRecoveryResult placeRecoveryText(Database& db, std::string_view noteId, const std::string& text,
                                        std::int64_t baseRevision, Date now, const JournalRecoveryContext* context) {
  const std::optional<Note> source = NoteStore::fetchNote(db, noteId);
  if (!source && !RecoveryNotes::plainRecoveryAllowed(db)) fail(FileOperationError::Kind::writeNoPermission);
  if (source && source->isLocked) fail(FileOperationError::Kind::writeNoPermission);

  std::int64_t generation = context ? JournalRecoveryGeneration::nextGeneration(*context, db) : 0;
  while (true) {
    const std::string id = JournalRecoveryGeneration::recoveryID(
        JournalRecoveryGeneration::generationSeed(noteId, generation), baseRevision, text);
    const std::optional<Note> existing = NoteStore::fetchNote(db, id);
    if (!existing) {
      Note created = NoteStore::insertNote(db, id, text, now, std::nullopt);
      if (context) JournalRecoveryGeneration::store(*context, generation, id, db);
      return BrowserRecoveryResult{std::move(created), true};
    }
    bool reusable = false;
    if (!existing->isLocked) {
      const bool matched = context && JournalRecoveryGeneration::matches(*context, generation, id, db);
      reusable = !existing->deletedAt && (matched || (existing->location == NoteLocation::notes &&
                                                      TextNormalization::identical(existing->text, text)));
    } else if (!context) {
      fail(FileOperationError::Kind::writeFileExists);
    }
    if (reusable) {
      if (context) JournalRecoveryGeneration::store(*context, generation, id, db);
      return BrowserRecoveryResult{*existing, false};
    }
    if (!context || generation == INT64_MAX) fail(FileOperationError::Kind::writeFileExists);
    ++generation;
  }
}

}  // namespace

bool RecoveryNotes::plainRecoveryAllowed(Database& db) {
  return lockVaultIsAbsent(db, false) && lockVaultIsAbsent(db, true) &&
         !any(db, "SELECT EXISTS(SELECT 1 FROM privacy_transition)");
}

bool RecoveryNotes::canRecoverMissingJournalPlain() const {
  return store_.db().pool()->read([](Database& db) { return plainRecoveryAllowed(db); });
}

BrowserRecoveryResult RecoveryNotes::preserveBrowserRecovery(std::string_view noteId, std::string_view text,
                                                             std::int64_t baseRevision, Date now) const {
  const std::string normalized = TextNormalization::normalizeLineEndings(text);
  BrowserRecoveryResult result =
      store_.write([&](Database& db) { return placeRecoveryText(db, noteId, normalized, baseRevision, now, nullptr); });
  const std::optional<Note> stored = store_.note(result.note.id);
  if (!stored || stored->isLocked || stored->deletedAt || stored->location != NoteLocation::notes ||
      !TextNormalization::identical(stored->text, normalized)) {
    fail(FileOperationError::Kind::writeUnknown);
  }
  return BrowserRecoveryResult{*stored, result.created};
}

BrowserRecoveryResult RecoveryNotes::restoreMissingJournalText(std::string_view noteId, std::string_view text,
                                                               std::int64_t baseRevision, Date now,
                                                               const JournalRecoveryContext& context) const {
  const std::string normalized = TextNormalization::normalizeLineEndings(text);
  BrowserRecoveryResult result = store_.write(
      [&](Database& db) { return placeRecoveryText(db, noteId, normalized, baseRevision, now, &context); });
  const std::optional<Note> stored = store_.note(result.note.id);
  if (!stored || stored->isLocked || stored->deletedAt) fail(FileOperationError::Kind::writeUnknown);
  return BrowserRecoveryResult{*stored, result.created};
}

}  // namespace ravo
