#include "RavoNotesCore/Database/NoteSnapshots.h"

#include "RavoNotesCore/Support/Log.h"

namespace ravo {

namespace {
std::vector<std::pair<std::string, std::int64_t>> countAndDelete(Database& db, const char* snapshotColumn,
                                                                 int isLocked) {
  std::string condition =
      std::string("s.") + snapshotColumn + " IS NOT NULL AND n.isLocked = " + std::to_string(isLocked);
  std::vector<std::pair<std::string, std::int64_t>> affected;
  db.forEach("SELECT s.noteId, count(*) FROM note_snapshot s JOIN note n ON n.id = s.noteId WHERE " + condition +
                 " GROUP BY s.noteId ORDER BY s.noteId",
             {}, [&](const Row& row) { affected.emplace_back(row.get<std::string>(0), row.get<std::int64_t>(1)); });
  if (!affected.empty()) {
    db.execute(std::string("DELETE FROM note_snapshot WHERE ") + snapshotColumn +
                   " IS NOT NULL AND noteId IN (SELECT id FROM note WHERE isLocked = " + std::to_string(isLocked) + ")",
               {});
  }
  return affected;
}
}  // namespace

NoteSnapshots::Repair NoteSnapshots::repairHistory(Database& db) {
  Repair repair;
  repair.plaintextOfLockedNotes = countAndDelete(db, "text", 1);
  repair.sealedOfUnlockedNotes = countAndDelete(db, "sealedText", 0);
  return repair;
}

void NoteSnapshots::log(const Repair& repair) {
  log::Logger logger("store");
  for (const auto& [noteID, count] : repair.plaintextOfLockedNotes) {
    logger.error("note " + noteID + ": " + std::to_string(count) + " plaintext snapshot(s) of a locked note removed");
  }
  for (const auto& [noteID, count] : repair.sealedOfUnlockedNotes) {
    logger.error("note " + noteID + ": " + std::to_string(count) + " sealed snapshot(s) of an unlocked note removed");
  }
}

}  // namespace ravo
