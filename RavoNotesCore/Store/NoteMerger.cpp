// Merging notes into a new one, with copies of their attachment files, and
// taking the merge back.
#include "RavoNotesCore/Store/NoteMerger.h"

#include <filesystem>
#include <system_error>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/NoteFileCleanup.h"
#include "RavoNotesCore/Store/NoteMergePlan.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/internal/TagRewriteSteps.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {

std::string NoteMergeError::description() const {
  switch (kind) {
    case Kind::noteInTrash:
      return "note " + id + " is in the trash";
    case Kind::needsTwoNotes:
      return "merging needs two notes";
  }
  return "merge failed";
}

std::vector<std::string> NoteMerger::attachmentFolderNames(std::string_view noteId) const {
  std::vector<std::string> names;
  std::error_code error;
  for (std::filesystem::directory_iterator it(store_.paths().attachments() / std::string(noteId), error), end;
       !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (!name.empty() && name.front() != '.') names.push_back(std::move(name));
  }
  if (error) return {};
  return names;
}

namespace {

std::vector<Note> loadMergeNotes(Database& db, const std::vector<std::string>& ids) {
  std::vector<Note> notes;
  for (const auto& id : ids) {
    auto note = NoteStore::fetchNote(db, id);
    if (!note) throw StoreError::noteNotFound(id);
    if (note->isLocked) throw StoreError::noteLocked(id);
    if (note->location == NoteLocation::trash || note->deletedAt) {
      throw NoteMergeError(NoteMergeError::Kind::noteInTrash, id);
    }
    notes.push_back(std::move(*note));
  }
  return notes;
}

NoteMergeResult commitMerge(Database& db, const std::vector<Note>& loaded, const NoteMergePlan& plan,
                            const AttachmentFiles::Staged& staged, const std::string& mergedID, Date now) {
  const Date time = millisecondDate(now);
  NoteMergeResult result;
  result.mergedID = mergedID;
  bool anyPinned = false;
  bool allArchived = true;
  for (const auto& planned : loaded) {
    requireNoPrivacyTransition(planned.id, db);
    auto fresh = NoteStore::fetchNote(db, planned.id);
    if (!fresh) throw StoreError::noteNotFound(planned.id);
    if (fresh->revision != planned.revision) throw StoreError::revisionConflict(fresh->revision);
    anyPinned = anyPinned || fresh->isPinnedGlobal;
    allArchived = allArchived && fresh->location == NoteLocation::archive;
    result.originals.push_back({fresh->id, fresh->location, fresh->trashedAt, fresh->archivedAt});
  }
  AttachmentFiles::record(staged, std::nullopt, db);
  Note merged;
  merged.id = mergedID;
  merged.text = TextNormalization::normalizeLineEndings(plan.text);
  merged.createdAt = time;
  merged.modifiedAt = time;
  records::insert(db, merged);
  NoteIndexer::index(mergedID, merged.text, db);
  db.execute("UPDATE note SET isPinnedGlobal = ?, location = ?, archivedAt = ? WHERE id = ?",
             {anyPinned, std::string(rawValue(allArchived ? NoteLocation::archive : NoteLocation::notes)),
              allArchived ? DatabaseValue(time) : DatabaseValue(), mergedID});
  for (const auto& original : result.originals) {
    db.execute(
        "INSERT OR IGNORE INTO note_pin (noteId, tagId)\n"
        "SELECT ?, tagId FROM note_pin\n"
        "WHERE noteId = ? AND tagId IN (SELECT tagId FROM note_tag WHERE noteId = ?)",
        {mergedID, original.id, mergedID});
    db.execute("UPDATE note SET location = 'trash', trashedAt = ?, revision = revision + 1 WHERE id = ?",
               {time, original.id});
  }
  auto stored = NoteStore::fetchNote(db, mergedID);
  if (!stored) throw StoreError::noteNotFound(mergedID);
  result.mergedRevision = stored->revision;
  return result;
}

DatabaseValue optionalDate(const std::optional<Date>& date) {
  return date ? DatabaseValue(*date) : DatabaseValue();
}

}  // namespace

NoteMergeResult NoteMerger::merge(const std::vector<std::string>& ids, Date now) const {
  const std::vector<std::string> unique = store_detail::uniqueIDs(ids);
  if (unique.size() < 2) throw NoteMergeError(NoteMergeError::Kind::needsTwoNotes);
  const std::vector<Note> loaded = store_.db().pool()->read([&](Database& db) { return loadMergeNotes(db, unique); });
  const NoteMergePlan plan =
      NoteMergePlan::make(loaded, [&](const Note& note) { return attachmentFolderNames(note.id); });
  const std::string mergedID = newTimeOrderedID(now);

  AttachmentFiles files(store_.paths(), store_.db());
  std::vector<std::string> names;
  for (const auto& file : plan.files) names.push_back(file.name);
  AttachmentFiles::Staged staged =
      files.stageFiles(names, mergedID, [&](const std::string& name, const std::filesystem::path& destination) {
        for (const auto& file : plan.files) {
          if (file.name != name) continue;
          std::filesystem::copy_file(store_.paths().attachments() / file.noteID / file.source, destination);
          return;
        }
      });
  std::optional<NoteMergeResult> result;
  try {
    result = store_.write([&](Database& db) { return commitMerge(db, loaded, plan, staged, mergedID, now); });
  } catch (...) {
    files.discard(staged);
    throw;
  }
  files.install(staged);
  return *result;
}

void NoteMerger::undoMerge(const NoteMergeResult& result, Date now) const {
  const Date time = millisecondDate(now);
  const bool deleted = store_.write([&](Database& db) {
    bool allBack = true;
    for (const auto& original : result.originals) {
      auto note = NoteStore::fetchNote(db, original.id);
      if (!note) {
        allBack = false;
        continue;
      }
      if (note->location != NoteLocation::trash) continue;
      db.execute("UPDATE note SET location = ?, trashedAt = ?, archivedAt = ?, revision = revision + 1 WHERE id = ?",
                 {std::string(rawValue(original.location)), optionalDate(original.trashedAt),
                  optionalDate(original.archivedAt), original.id});
    }
    auto merged = NoteStore::fetchNote(db, result.mergedID);
    if (!merged) return false;
    if (allBack && merged->revision == result.mergedRevision) {
      NoteStore::deleteNoteRows(db, {result.mergedID});
      return true;
    }
    db.execute("UPDATE note SET location = 'trash', trashedAt = ?, revision = revision + 1 WHERE id = ?",
               {time, result.mergedID});
    return false;
  });
  if (deleted) (void)NoteFileCleanup(store_).removeFilesIfDeleted(result.mergedID);
}

}  // namespace ravo
