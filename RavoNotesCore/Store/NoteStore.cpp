#include "RavoNotesCore/Store/NoteStore.h"

#include <cmath>

#include "RavoNotesCore/Attachments/AttachmentRetention.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/internal/TagRewriteSteps.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {

NoteStore::NoteStore(AppDatabase db, std::optional<ChangeNotifier> notifier, AppPaths paths)
    : NoteStore(std::move(db), std::move(notifier), std::move(paths), std::make_shared<AttachmentRetention>(),
                nullptr) {}

NoteStore::NoteStore(AppDatabase db, std::optional<ChangeNotifier> notifier, AppPaths paths,
                     std::shared_ptr<AttachmentRetention> retention, WriteGuard guard)
    : db_(std::move(db)),
      notifier_(std::move(notifier)),
      paths_(std::move(paths)),
      retention_(std::move(retention)),
      writeGuard_(std::move(guard)) {}

NoteStore NoteStore::guarded(WriteGuard guard) const {
  WriteGuard combined = guard;
  if (writeGuard_) {
    combined = [first = writeGuard_, second = std::move(guard)](Database& db, WriteStage stage) {
      first(db, stage);
      second(db, stage);
    };
  }
  return NoteStore(db_, notifier_, paths_, retention_, std::move(combined));
}

void NoteStore::postChange() const {
  if (notifier_) notifier_->post();
}

std::string NoteTextEdits::textHash(std::string_view text) {
  return crypto::sha256Hex(TextNormalization::normalizeLineEndings(text));
}

std::optional<Note> NoteStore::fetchNote(Database& db, std::string_view id) {
  return records::fetchOne<Note>(db, DatabaseValue(std::string(id)));
}

std::optional<Note> NoteStore::note(std::string_view id) const {
  return db_.pool()->read([&](Database& db) { return NoteStore::fetchNote(db, id); });
}

std::optional<std::int64_t> NoteStore::revision(std::string_view id) const {
  return db_.pool()->read([&](Database& db) {
    return db.fetchValue<std::int64_t>("SELECT revision FROM note WHERE id = ?", {std::string(id)});
  });
}

std::vector<std::string> NoteStore::tagPins(std::string_view noteId) const {
  return db_.pool()->read([&](Database& db) {
    return db.fetchValues<std::string>(
        "SELECT tag.displayPath FROM note_pin JOIN tag ON tag.id = note_pin.tagId\n"
        "WHERE note_pin.noteId = ? ORDER BY tag.pathKey",
        {std::string(noteId)});
  });
}

std::vector<Note> NoteStore::allNotes(NoteLocation location) const {
  return db_.pool()->read([&](Database& db) {
    return records::fetchAll<Note>(db, "SELECT * FROM note WHERE location = ? ORDER BY modifiedAt DESC",
                                   {std::string(rawValue(location))});
  });
}

Note NoteStore::insertNote(Database& db, std::optional<std::string> id, std::string_view text, Date now,
                           std::optional<CaptureSource> captureSource) {
  Note note;
  note.text = TextNormalization::normalizeLineEndings(text);
  Date time = millisecondDate(now);
  note.id = id ? std::move(*id) : newTimeOrderedID(now);
  note.createdAt = time;
  note.modifiedAt = time;
  records::insert(db, note);
  if (captureSource) {
    db.execute("UPDATE note SET captureSource = ? WHERE id = ?", {std::string(rawValue(*captureSource)), note.id});
  }
  NoteIndexer::index(note.id, note.text, db);
  auto stored = NoteStore::fetchNote(db, note.id);
  if (!stored) throw StoreError::noteNotFound(note.id);
  return *stored;
}

Note NoteStore::create(std::string_view text, Date now, std::optional<CaptureSource> captureSource) const {
  return write([&](Database& db) { return insertNote(db, std::nullopt, text, now, captureSource); });
}

Note NoteStore::updateTextInTransaction(Database& db, std::string_view id, std::string_view text,
                                        std::int64_t expectedRevision, Date now, bool preservingModifiedDate) {
  requireNoPrivacyTransition(id, db);
  auto current = NoteStore::fetchNote(db, id);
  if (!current) throw StoreError::noteNotFound(std::string(id));
  if (current->isLocked) throw StoreError::noteLocked(std::string(id));
  std::string normalized = TextNormalization::normalizeLineEndings(text);
  if (preservingModifiedDate) {
    db.execute("UPDATE note SET text = ?, revision = revision + 1 WHERE id = ? AND revision = ?",
               {normalized, std::string(id), expectedRevision});
  } else {
    db.execute("UPDATE note SET text = ?, modifiedAt = ?, revision = revision + 1 WHERE id = ? AND revision = ?",
               {normalized, millisecondDate(now), std::string(id), expectedRevision});
  }
  if (db.changesCount() == 0) {
    auto stored = db.fetchValue<std::int64_t>("SELECT revision FROM note WHERE id = ?", {std::string(id)});
    if (!stored) throw StoreError::noteNotFound(std::string(id));
    throw StoreError::revisionConflict(*stored);
  }
  NoteIndexer::index(std::string(id), normalized, db);
  auto updated = NoteStore::fetchNote(db, id);
  if (!updated) throw StoreError::noteNotFound(std::string(id));
  return *updated;
}

Note NoteStore::updateText(std::string_view id, std::string_view text, std::int64_t expectedRevision, Date now,
                           bool preservingModifiedDate) const {
  return write([&](Database& db) {
    return NoteStore::updateTextInTransaction(db, id, text, expectedRevision, now, preservingModifiedDate);
  });
}

std::vector<std::string> store_detail::uniqueIDs(const std::vector<std::string>& ids) {
  std::vector<std::string> unique;
  unique.reserve(ids.size());
  for (const auto& id : ids) {
    if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
  }
  return unique;
}

}  // namespace ravo
