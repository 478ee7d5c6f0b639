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
};

}  // namespace ravo
