// Tag icons, tag pins, note types and the count the sidebar shows before a
// tag operation. A note type is a tag in the text, so setting one is a text
// rewrite with the same result and undo as a tag rename.
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/TagRewrites.h"
#include "RavoNotesCore/Store/internal/TagRewriteSteps.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {

void TagRewrites::setTagIcon(std::string_view path, const std::optional<std::string>& symbol) const {
  const std::string key = NoteTextEdits::tagKey(path);
  const std::optional<std::string> value = (symbol && !symbol->empty()) ? symbol : std::nullopt;
  store_.write([&](Database& db) {
    db.execute("UPDATE tag SET iconName = ? WHERE pathKey = ?", {value, key});
    if (db.changesCount() == 0) throw StoreError::tagNotFound(std::string(path));
  });
}

void TagRewrites::setTagPinned(std::string_view path, bool pinned) const {
  const std::string name = TagScanner::normalizedPath(path);
  if (name.find('/') != std::string::npos) throw StoreError::tagNotRoot(std::string(path));
  const std::string key = CanonicalKey::make(name);
  store_.write([&](Database& db) {
    db.execute("UPDATE tag SET isPinned = ? WHERE pathKey = ?", {pinned, key});
    if (db.changesCount() == 0) throw StoreError::tagNotFound(std::string(path));
    if (!pinned) {
      db.execute(
          "DELETE FROM tag WHERE isPinned = 0\n"
          "    AND NOT EXISTS (SELECT 1 FROM note_tag WHERE note_tag.tagId = tag.id)\n"
          "    AND NOT EXISTS (SELECT 1 FROM note_pin WHERE note_pin.tagId = tag.id)");
    }
  });
}

TagRewriteResult TagRewrites::setType(std::optional<NoteType> type, const std::vector<std::string>& noteIds, Date now,
                                      bool preservingModifiedDate) const {
  const std::vector<std::string> ids = store_detail::uniqueIDs(noteIds);
  return store_.write([&](Database& db) {
    TagRewriteResult result;
    for (const auto& id : ids) {
      auto note = NoteStore::fetchNote(db, id);
      if (!note) throw StoreError::noteNotFound(id);
      if (note->isLocked) {
        result.skippedLocked.push_back(id);
        continue;
      }
      if (note->isReadOnly) {
        result.skippedReadOnly.push_back(id);
        continue;
      }
      const std::string text = NoteTypeText::setting(type, note->text);
      if (NoteTypes::of(NoteParser::metadata(text).tags) != type) {
        result.skippedNotApplied.push_back(id);
        continue;
      }
      // A canonically equivalent text means the note already has the type.
      if (unicode::nfc(text) != unicode::nfc(note->text))
        store_detail::storeRewrittenText(text, *note, now, preservingModifiedDate, result, db);
    }
    result.didChange = !result.changedNoteIds.empty();
    return result;
  });
}

std::int64_t TagRewrites::noteCount(std::string_view forTag) const {
  const std::string key = NoteTextEdits::tagKey(forTag);
  return store_.db().pool()->read([&](Database& db) {
    return db
        .fetchValue<std::int64_t>(
            "SELECT COUNT(DISTINCT n.id) FROM note n\n"
            "JOIN note_tag nt ON nt.noteId = n.id JOIN tag t ON t.id = nt.tagId\n"
            "WHERE t.pathKey = ? AND n.location != 'trash' AND NOT n.isLocked AND NOT n.isReadOnly",
            {key})
        .value_or(0);
  });
}

}  // namespace ravo
