// Moving notes between notes, archive and trash; pins; deleting for good.
// None of these changes modifiedAt; location and pin changes bump revisions.
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/NoteFileCleanup.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/internal/TagRewriteSteps.h"

namespace ravo {

void NoteStore::changeLocation(const std::vector<std::string>& ids, std::string_view assignments,
                               const std::optional<Date>& value) const {
  const std::string sql = "UPDATE note SET " + std::string(assignments) + ", revision = revision + 1 WHERE id = ?";
  write([&](Database& db) {
    for (const auto& id : store_detail::uniqueIDs(ids)) {
      StatementArguments arguments;
      if (value) arguments.emplace_back(*value);
      arguments.emplace_back(id);
      db.execute(sql, arguments);
      if (db.changesCount() == 0) throw StoreError::noteNotFound(id);
    }
  });
}

void NoteStore::trash(const std::vector<std::string>& ids, Date now) const {
  changeLocation(ids, "location = 'trash', trashedAt = ?", millisecondDate(now));
}

void NoteStore::archive(const std::vector<std::string>& ids, Date now) const {
  changeLocation(ids, "location = 'archive', archivedAt = ?, trashedAt = NULL", millisecondDate(now));
}

void NoteStore::restore(const std::vector<std::string>& ids) const {
  changeLocation(ids, "location = 'notes', trashedAt = NULL, archivedAt = NULL", std::nullopt);
}

void NoteStore::setPinned(const std::vector<std::string>& ids, bool pinned,
                          const std::optional<std::string>& inTag) const {
  if (inTag) {
    setPins(ids, pinned, {*inTag}, false);
  } else {
    setPins(ids, pinned, {}, true);
  }
}

namespace {

void pinUnderTag(Database& db, const std::vector<std::string>& ids, bool pinned, const std::string& path) {
  auto tagId = db.fetchValue<std::string>("SELECT id FROM tag WHERE pathKey = ?", {NoteTextEdits::tagKey(path)});
  if (!tagId) throw StoreError::tagNotFound(path);
  std::vector<std::string> unique = store_detail::uniqueIDs(ids);
  for (const auto& id : unique) {
    if (!NoteStore::fetchNote(db, id)) throw StoreError::noteNotFound(id);
  }
  for (const auto& id : unique) {
    if (pinned) {
      auto tagged =
          db.fetchValue<bool>("SELECT EXISTS (SELECT 1 FROM note_tag WHERE noteId = ? AND tagId = ?)", {id, *tagId});
      if (!tagged.value_or(false)) throw StoreError::noteNotTagged(id, path);
      db.execute("INSERT OR IGNORE INTO note_pin (noteId, tagId) VALUES (?, ?)", {id, *tagId});
    } else {
      db.execute("DELETE FROM note_pin WHERE noteId = ? AND tagId = ?", {id, *tagId});
    }
    db.execute("UPDATE note SET revision = revision + 1 WHERE id = ?", {id});
  }
  store_detail::deleteUnusedTags(db);
}

}  // namespace

void NoteStore::setPins(const std::vector<std::string>& ids, bool pinned, const std::vector<std::string>& inTags,
                        bool global) const {
  write([&](Database& db) {
    for (const auto& path : inTags) pinUnderTag(db, ids, pinned, path);
    if (!global) return;
    for (const auto& id : store_detail::uniqueIDs(ids)) {
      db.execute("UPDATE note SET isPinnedGlobal = ?, revision = revision + 1 WHERE id = ?", {pinned, id});
      if (db.changesCount() == 0) throw StoreError::noteNotFound(id);
    }
  });
}

void store_detail::deleteUnusedTags(Database& db) {
  db.execute(
      "DELETE FROM tag WHERE isPinned = 0 "
      "AND NOT EXISTS (SELECT 1 FROM note_tag WHERE note_tag.tagId = tag.id) "
      "AND NOT EXISTS (SELECT 1 FROM note_pin WHERE note_pin.tagId = tag.id)");
}

void NoteStore::deleteNoteRows(Database& db, const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    requireNoPrivacyTransition(id, db);
    db.execute("DELETE FROM note WHERE id = ?", {id});
  }
  store_detail::deleteUnusedTags(db);
}

void NoteStore::deletePermanently(const std::vector<std::string>& ids) const {
  auto deleted = write([&](Database& db) {
    std::vector<std::string> chosen;
    for (const auto& id : store_detail::uniqueIDs(ids)) {
      if (!NoteStore::fetchNote(db, id)) throw StoreError::noteNotFound(id);
      chosen.push_back(id);
    }
    NoteStore::deleteNoteRows(db, chosen);
    return chosen;
  });
  NoteFileCleanup(*this).removeFilesOfDeletedNotes(deleted);
}

std::int64_t NoteStore::emptyTrash() const {
  auto deleted = write([&](Database& db) {
    auto chosen = db.fetchValues<std::string>("SELECT id FROM note WHERE location = 'trash'");
    NoteStore::deleteNoteRows(db, chosen);
    return chosen;
  });
  NoteFileCleanup(*this).removeFilesOfDeletedNotes(deleted);
  return static_cast<std::int64_t>(deleted.size());
}

std::vector<std::string> NoteStore::emptyTrash(const std::vector<std::string>& ids) const {
  auto deleted = write([&](Database& db) {
    std::vector<std::string> chosen;
    for (const auto& id : store_detail::uniqueIDs(ids)) {
      if (db.fetchValue<bool>("SELECT location = 'trash' FROM note WHERE id = ?", {id}).value_or(false)) {
        chosen.push_back(id);
      }
    }
    NoteStore::deleteNoteRows(db, chosen);
    return chosen;
  });
  NoteFileCleanup(*this).removeFilesOfDeletedNotes(deleted);
  return deleted;
}

}  // namespace ravo
