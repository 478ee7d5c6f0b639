#include <gtest/gtest.h>

#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Privacy/LockedNoteKeyCheck.h"
#include "RavoNotesCore/Store/StoreFixture.h"

namespace ravo {
namespace {

class LockedNoteKeyCheckTests : public testing::StoreTest {
 protected:
  SymmetricKey key = SymmetricKey::generate();
  SymmetricKey otherKey = SymmetricKey::generate();

  // A note row marked locked (or not) whose payload is sealed under `sealKey`
  // with `context` (the note's own id unless given), or no payload at all.
  std::string lockedNote(const SymmetricKey* sealKey, bool locked = true, std::string context = {}) {
    Note note = make("Secret " + std::to_string(++made_));
    if (context.empty()) context = note.id;
    DatabaseValue payload;
    if (sealKey) payload = Blob(NoteCipher::seal(asBytes("{\"text\":\"x\"}"), *sealKey, context));
    database_.pool()->write([&](Database& db) {
      db.execute("UPDATE note SET isLocked = ?, encryptedPayload = ? WHERE id = ?",
                 {std::int64_t{locked ? 1 : 0}, payload, note.id});
    });
    return note.id;
  }

  LockedNoteKeyCheck check(const SymmetricKey& candidate) {
    return database_.pool()->read([&](Database& db) { return countUndecryptableLockedNotes(candidate, db); });
  }

  int made_ = 0;
};

TEST_F(LockedNoteKeyCheckTests, CountsEveryLockedNoteTheKeyCannotOpen) {
  EXPECT_EQ(check(key).checked, 0);
  EXPECT_EQ(check(key).failures, 0);

  std::string first = lockedNote(&key);
  lockedNote(&key);
  lockedNote(&key, true, first);  // sealed for another note's place
  lockedNote(&otherKey, false);   // not locked: a leftover payload is not checked
  lockedNote(nullptr);            // locked without a payload: neither checked nor counted
  LockedNoteKeyCheck right = check(key);
  EXPECT_EQ(right.failures, 1);
  EXPECT_EQ(right.checked, 3);
  LockedNoteKeyCheck wrong = check(otherKey);
  EXPECT_EQ(wrong.failures, 3);
  EXPECT_EQ(wrong.checked, 3);
}

TEST(VaultIntakeLockedNotesMismatchTests, Texts) {
  const std::pair<std::int64_t, const char*> descriptions[] = {
      {1,
       "1 locked note is protected by a different notes password or key. To continue, find and permanently delete "
       "those notes, including any in Trash. Their contents will be lost."},
      {3,
       "3 locked notes are protected by a different notes password or key. To continue, find and permanently delete "
       "those notes, including any in Trash. Their contents will be lost."},
  };
  for (const auto& [count, text] : descriptions) {
    SCOPED_TRACE(count);
    EXPECT_EQ(VaultIntakeLockedNotesMismatch(count).description(), text);
  }
  EXPECT_EQ(VaultIntakeLockedNotesMismatch::partialMessage(1),
            "1 protected note cannot be opened with the current notes password. Their encrypted contents are kept.");
  EXPECT_EQ(VaultIntakeLockedNotesMismatch::partialMessage(2),
            "2 protected notes cannot be opened with the current notes password. Their encrypted contents are kept.");
}

}  // namespace
}  // namespace ravo
