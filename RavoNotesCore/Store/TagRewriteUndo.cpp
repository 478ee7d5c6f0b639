// Taking back a tag rename, a tag delete or a note type change. Texts come
// back only where nobody edited the note since (byte-exact comparison with
// what the rewrite stored); the recorded tag rows, pins and workspace rows of
// the affected subtrees are then put back as they were.
#include <algorithm>
#include <set>

#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/TagRewrites.h"
#include "RavoNotesCore/Store/internal/TagRewriteSteps.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {

std::vector<std::string> store_detail::restoreRewrittenTexts(const std::vector<std::string>& noteIds,
                                                             const std::map<std::string, std::string>& rewrittenTexts,
                                                             const std::map<std::string, std::string>& previousTexts,
                                                             Date now, Database& db) {
  std::vector<std::string> restored;
  for (const auto& id : noteIds) {
    auto note = NoteStore::fetchNote(db, id);
    if (!note) continue;
    auto rewritten = rewrittenTexts.find(id);
    auto previous = previousTexts.find(id);
    if (rewritten == rewrittenTexts.end() || previous == previousTexts.end()) continue;
    if (!TextNormalization::identical(note->text, rewritten->second)) continue;

    requireNoPrivacyTransition(id, db);
    auto current = NoteStore::fetchNote(db, id);
    if (!current) throw StoreError::noteNotFound(id);
    if (current->isLocked) throw StoreError::noteLocked(id);
    const std::string text = TextNormalization::normalizeLineEndings(previous->second);
    db.execute(
        "UPDATE note SET text = ?, modifiedAt = CASE WHEN ? THEN modifiedAt ELSE ? END,\n"
        "    revision = revision + 1 WHERE id = ? AND revision = ?",
        {text, false, millisecondDate(now), id, note->revision});
    if (db.changesCount() == 0) {
      auto stored = db.fetchValue<std::int64_t>("SELECT revision FROM note WHERE id = ?", {id});
      if (!stored) throw StoreError::noteNotFound(id);
      throw StoreError::revisionConflict(*stored);
    }
    NoteIndexer::index(id, text, db);
    if (!NoteStore::fetchNote(db, id)) throw StoreError::noteNotFound(id);
    restored.push_back(id);
  }
  return restored;
}

std::vector<std::string> TagRewrites::undoTagRewrite(const TagRewriteResult& result, Date now) const {
  return store_.write([&](Database& db) {
    std::vector<std::string> restored = store_detail::restoreRewrittenTexts(
        result.changedNoteIds, result.rewrittenTexts, result.previousTexts, now, db);

    std::map<std::string, const TagRewriteResult::TagRowState*> recorded;
    for (const auto& row : result.previousTagRows) recorded.emplace(row.key, &row);

    // Rows the rewrite made that no note carries any more lose their icon
    // and pin, so the sweep below removes them. One that an edited note
    // still carries stays as it is.
    for (const auto& row : store_detail::tagRowStates(db)) {
      if (result.covers(row.key) && !recorded.contains(row.key) && !row.hadNotes) {
        db.execute("UPDATE tag SET iconName = NULL, isPinned = 0 WHERE pathKey = ?", {row.key});
      }
    }

    std::set<std::string> withNotes;
    for (const auto& row : store_detail::tagRowStates(db)) {
      if (row.hadNotes) withNotes.insert(row.key);
    }
    // A tag pinned for its notes stays unpinned when none of them came back;
    // one that stood pinned without notes is pinned again.
    for (const auto& row : result.previousTagRows) {
      const bool pinned = row.isPinned && (withNotes.contains(row.key) || !row.hadNotes);
      db.execute(
          "INSERT INTO tag (id, pathKey, displayPath, iconName, isPinned) VALUES (?, ?, ?, ?, ?)\n"
          "ON CONFLICT(pathKey) DO UPDATE SET displayPath = excluded.displayPath,\n"
          "    iconName = excluded.iconName, isPinned = excluded.isPinned",
          {newTimeOrderedID(db.clock().now()), row.key, row.displayPath, row.iconName, pinned});
    }

    for (const auto& id : restored) {
      auto keys = db.fetchValues<std::string>(
          "SELECT t.pathKey FROM note_pin p JOIN tag t ON t.id = p.tagId WHERE p.noteId = ?", {id});
      for (const auto& key : keys) {
        if (!result.covers(key)) continue;
        db.execute("DELETE FROM note_pin WHERE noteId = ? AND tagId = (SELECT id FROM tag WHERE pathKey = ?)",
                   {id, key});
      }
    }
    for (const auto& pin : result.previousNotePins) {
      if (std::find(restored.begin(), restored.end(), pin.noteId) == restored.end()) continue;
      db.execute(
          "INSERT OR IGNORE INTO note_pin (noteId, tagId)\n"
          "SELECT nt.noteId, nt.tagId FROM note_tag nt JOIN tag t ON t.id = nt.tagId\n"
          "WHERE nt.noteId = ? AND t.pathKey = ?",
          {pin.noteId, pin.tagKey});
    }

    for (const auto& row : Workspace::rows(result.subtreeKeys, db)) {
      db.execute("DELETE FROM workspace WHERE pathKey = ?", {row.key});
    }
    for (const auto& row : result.previousWorkspaceRows) {
      db.execute(
          "INSERT INTO workspace (pathKey, displayPath, lastUsedAt) VALUES (?, ?, ?)\n"
          "ON CONFLICT(pathKey) DO UPDATE SET displayPath = excluded.displayPath,\n"
          "    lastUsedAt = MAX(lastUsedAt, excluded.lastUsedAt)",
          {row.key, row.displayPath, row.lastUsedAt});
    }

    db.execute(
        "DELETE FROM tag WHERE isPinned = 0\n"
        "    AND NOT EXISTS (SELECT 1 FROM note_tag WHERE note_tag.tagId = tag.id)\n"
        "    AND NOT EXISTS (SELECT 1 FROM note_pin WHERE note_pin.tagId = tag.id)");
    return restored;
  });
}

}  // namespace ravo
