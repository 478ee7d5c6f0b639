#include "RavoNotesCore/Database/NoteSnapshots.h"

#include "RavoNotesCore/Crypto/CryptoError.h"
#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Support/Unicode.h"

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

std::string NoteSnapshots::sealedContext(std::string_view snapshotId) {
  return "snapshot:" + std::string(snapshotId);
}

void NoteSnapshots::sealAll(std::string_view noteId, const SymmetricKey& key, Database& db) {
  std::vector<std::string> ids = db.fetchValues<std::string>(
      "SELECT id FROM note_snapshot WHERE noteId = ? AND text IS NOT NULL ORDER BY id", {std::string(noteId)});
  for (const std::string& id : ids) {
    std::string text = db.fetchValue<std::string>("SELECT text FROM note_snapshot WHERE id = ?", {id}).value_or("");
    Blob sealed = NoteCipher::seal(asBytes(text), key, sealedContext(id));
    wipeString(text);
    db.execute("UPDATE note_snapshot SET sealedText = ?, text = NULL WHERE id = ?", {std::move(sealed), id});
  }
}

std::int64_t NoteSnapshots::openAll(std::string_view noteId, const SymmetricKey& key, Database& db) {
  struct Sealed {
    std::string id;
    Blob blob;
  };
  std::vector<Sealed> sealed;
  db.forEach("SELECT id, sealedText FROM note_snapshot WHERE noteId = ? AND sealedText IS NOT NULL ORDER BY id",
             {std::string(noteId)}, [&](const Row& row) {
               const Blob* blob = row[1].blob();
               sealed.push_back({row.get<std::string>(0), blob ? *blob : Blob()});
             });
  std::int64_t dropped = 0;
  for (const Sealed& snapshot : sealed) {
    std::optional<SecureBytes> opened;
    try {
      opened = NoteCipher::open(snapshot.blob, key, sealedContext(snapshot.id));
    } catch (const CryptoError&) {
    }
    if (!opened || !unicode::isValidUtf8(asText(*opened))) {
      db.execute("DELETE FROM note_snapshot WHERE id = ?", {snapshot.id});
      ++dropped;
      continue;
    }
    db.execute("UPDATE note_snapshot SET text = ?, sealedText = NULL WHERE id = ?",
               {std::string(asText(*opened)), snapshot.id});
  }
  return dropped;
}

void NoteSnapshots::logDropped(std::string_view noteId, std::int64_t count) {
  if (count < 1) return;
  log::Logger("store").error("note " + std::string(noteId) + ": " + std::to_string(count) +
                             " snapshot(s) did not open and were dropped");
}

}  // namespace ravo
