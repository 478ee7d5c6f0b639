#pragma once
// The check sync runs before it adopts a notes key that came from another
// device or the cloud: how many of this library's locked notes the candidate
// key cannot open, and the error that reports notes protected by another key.
#include <cstdint>
#include <string>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class Database;

struct LockedNoteKeyCheck {
  std::int64_t failures = 0;  // locked notes whose payload the key does not open
  std::int64_t checked = 0;   // locked notes with a payload
};

// Opens every locked note's payload (notes with `isLocked` 1 and a payload)
// under `candidateKey`, with the note id as context, inside the caller's
// transaction (a read is enough). Undecryptable notes are counted, never
// raised; database errors pass on. Every note is checked, with no early stop.
[[nodiscard]] LockedNoteKeyCheck countUndecryptableLockedNotes(const SymmetricKey& candidateKey, Database& db);

// Raised by the sync intakes when at least one locked note was checked and
// every checked note failed.
class VaultIntakeLockedNotesMismatch : public Error {
 public:
  explicit VaultIntakeLockedNotesMismatch(std::int64_t count) : count(count) {}

  // "N locked notes are protected by a different notes password or key. ..."
  [[nodiscard]] std::string description() const override;
  // "N protected notes cannot be opened with the current notes password. ..."
  [[nodiscard]] static std::string partialMessage(std::int64_t count);

  std::int64_t count;
};

}  // namespace ravo
