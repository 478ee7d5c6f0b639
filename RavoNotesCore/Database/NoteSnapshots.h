#pragma once
// The history of note snapshots, and the repair that keeps it consistent with
// each note's lock state: a locked note keeps no plaintext snapshot, an
// unlocked note no sealed one.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "RavoNotesCore/Database/Database.h"

namespace ravo {

class SymmetricKey;

struct NoteSnapshots {
  struct Repair {
    // (note id, rows removed), in note id order.
    std::vector<std::pair<std::string, std::int64_t>> plaintextOfLockedNotes;
    std::vector<std::pair<std::string, std::int64_t>> sealedOfUnlockedNotes;
    [[nodiscard]] bool empty() const { return plaintextOfLockedNotes.empty() && sealedOfUnlockedNotes.empty(); }
    friend bool operator==(const Repair&, const Repair&) = default;
  };

  // Inside a write transaction: deletes plaintext snapshots of locked notes
  // and sealed snapshots of unlocked notes. Throws statement errors.
  static Repair repairHistory(Database& db);
  // One error-level line per affected note, under the category "store".
  static void log(const Repair& repair);

  // The context a locked note's snapshot text is sealed with: "snapshot:"
  // followed by the snapshot id.
  [[nodiscard]] static std::string sealedContext(std::string_view snapshotId);
  // Inside the caller's write: seals the plain text of every snapshot of the
  // note under `key` into `sealedText` and clears `text`. Crypto and
  // statement errors pass on.
  static void sealAll(std::string_view noteId, const SymmetricKey& key, Database& db);
  // Inside the caller's write: opens every sealed snapshot of the note under
  // `key` back into `text`; one that does not open, or is not UTF-8, is
  // deleted. Returns how many were deleted. Statement errors pass on.
  [[nodiscard]] static std::int64_t openAll(std::string_view noteId, const SymmetricKey& key, Database& db);
  // "note <id>: <n> snapshot(s) did not open and were dropped" at error
  // level, when the count is 1 or more.
  static void logDropped(std::string_view noteId, std::int64_t count);
};

}  // namespace ravo
