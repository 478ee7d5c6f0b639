#pragma once
// What merging notes into one reports, and what undoing it needs.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class NoteMergeError : public Error {
 public:
  enum class Kind { noteInTrash, needsTwoNotes };
  NoteMergeError(Kind kind, std::string id = {}) : kind(kind), id(std::move(id)) {}
  // "note <id> is in the trash", "merging needs two notes".
  [[nodiscard]] std::string description() const override;
  Kind kind;
  std::string id;  // noteInTrash only
  friend bool operator==(const NoteMergeError& a, const NoteMergeError& b) { return a.kind == b.kind && a.id == b.id; }
};

struct NoteMergeResult {
  struct Original {
    std::string id;
    NoteLocation location = NoteLocation::notes;
    std::optional<Date> trashedAt;
    std::optional<Date> archivedAt;
    friend bool operator==(const Original&, const Original&) = default;
  };

  std::string mergedID;
  std::int64_t mergedRevision = 0;
  std::vector<Original> originals;  // in merge order, as they were just before
  friend bool operator==(const NoteMergeResult&, const NoteMergeResult&) = default;
};

}  // namespace ravo
