#include "RavoNotesCore/Privacy/LockedNoteKeyCheck.h"

#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Database/Database.h"

namespace ravo {

LockedNoteKeyCheck countUndecryptableLockedNotes(const SymmetricKey& candidateKey, Database& db) {
  LockedNoteKeyCheck result;
  for (const Row& row :
       db.fetchAll("SELECT id,encryptedPayload FROM note WHERE isLocked=1 AND encryptedPayload IS NOT NULL")) {
    ++result.checked;
    auto id = row.get<std::string>(0);
    auto payload = row.get<Blob>(1);
    try {
      // The opened payload is wiped as soon as it goes out of scope.
      (void)NoteCipher::open(payload, candidateKey, id);
    } catch (const CryptoError&) {
      ++result.failures;
    }
  }
  return result;
}

std::string VaultIntakeLockedNotesMismatch::description() const {
  return std::to_string(count) + " locked " + (count == 1 ? "note is" : "notes are") +
         " protected by a different notes password or key. To continue, find and permanently delete those notes, "
         "including any in Trash. Their contents will be lost.";
}

std::string VaultIntakeLockedNotesMismatch::partialMessage(std::int64_t count) {
  return std::to_string(count) + " protected " + (count == 1 ? "note cannot" : "notes cannot") +
         " be opened with the current notes password. Their encrypted contents are kept.";
}

}  // namespace ravo
