#include <gtest/gtest.h>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Store/StoreFixture.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using testing::errorKind;
using testing::expectError;

constexpr std::int64_t fast = CryptoEnvelope::minimumIterations;
const std::string someUUID = "0190b7a2-4c1e-7d3a-9f00-123456789abc";

class NotePrivacyTests : public testing::StoreTest {
 protected:
  NotePrivacy privacy{store_};

  void storeEnvelope(const CryptoEnvelope& envelope) {
    std::string json = envelope.json();
    database_.pool()->write([&](Database& db) {
      db.execute("INSERT OR REPLACE INTO crypto_envelope(id, envelope) VALUES(1, ?)", {Blob(json.begin(), json.end())});
    });
  }

  // Turns a note into a locked one whose payload is `payload` sealed under
  // `key` for the note `context` (its own id unless given).
  void lockRow(const std::string& id, const LockedNotePayload& payload, const SymmetricKey& key,
               std::string context = {}) {
    std::string json = payload.json();
    Blob sealed = NoteCipher::seal(asBytes(json), key, context.empty() ? id : context);
    database_.pool()->write([&](Database& db) {
      db.execute("UPDATE note SET text = '', subtitle = '', isLocked = 1, encryptedPayload = ? WHERE id = ?",
                 {sealed, id});
    });
  }
};

TEST_F(NotePrivacyTests, PasswordLifecycleAndAccessKeyLifetime) {
  EXPECT_FALSE(privacy.hasPassword());
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)privacy.unlock("pw"); })),
            NotePrivacyError::Kind::passwordNotSet);

  auto first = privacy.setPassword("old password", "first line\n  second line  ");
  EXPECT_TRUE(privacy.hasPassword());
  EXPECT_EQ(privacy.passwordHint(), std::optional<std::string>("first line   second line"));
  const CryptoEnvelope stored = *privacy.envelope();
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)privacy.setPassword("another", std::nullopt); })),
            NotePrivacyError::Kind::passwordAlreadySet);
  EXPECT_EQ(*privacy.envelope(), stored) << "the first envelope stays";

  EXPECT_EQ(errorKind(expectError<CryptoError>([&] { (void)privacy.unlock("wrong"); })),
            CryptoError::Kind::wrongPassword);
  auto unlocked = privacy.unlock("old password");
  EXPECT_TRUE(unlocked->journalKey() == first->journalKey());
  EXPECT_NO_THROW(first->withJournalKey(paths_.journal() / "sub" / ".."));
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { first->withJournalKey(paths_.root() / "Quarantine"); })),
            NotePrivacyError::Kind::accessRevoked);

  privacy.changePassword("old password", "new password", std::nullopt);
  EXPECT_EQ(privacy.passwordHint(), std::nullopt);
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { first->withJournalKey(paths_.journal()); })),
            NotePrivacyError::Kind::accessRevoked)
      << "an access opened before the change is stale until it accepts the re-wrap";
  EXPECT_EQ(errorKind(expectError<CryptoError>([&] { first->acceptPasswordRewrap("old password"); })),
            CryptoError::Kind::wrongPassword);
  first->acceptPasswordRewrap("new password");
  EXPECT_NO_THROW(first->withJournalKey(paths_.journal()));

  first->revoke();
  first->revoke();
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)first->journalKey(); })),
            NotePrivacyError::Kind::accessRevoked);
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { first->withJournalKey(paths_.journal()); })),
            NotePrivacyError::Kind::accessRevoked);
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { first->acceptPasswordRewrap("new password"); })),
            NotePrivacyError::Kind::accessRevoked);
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)first->note("missing"); })),
            NotePrivacyError::Kind::accessRevoked);
  EXPECT_NO_THROW((void)unlocked->journalKey()) << "accesses are independent";
}

TEST_F(NotePrivacyTests, ChangeRefusesAnEnvelopeChangedMeanwhile) {
  SymmetricKey key = SymmetricKey::generate();
  const CryptoEnvelope original = CryptoEnvelope::wrapVaultKey(key, "pw", fast, systemRandom());
  storeEnvelope(original);
  const CryptoEnvelope elsewhere = CryptoEnvelope::wrapVaultKey(key, "other", fast, systemRandom());
  std::string elsewhereJSON = elsewhere.json();
  // Another process changes the password between our read and our write.
  NotePrivacy racing(store_.guarded([&](Database& db, WriteStage stage) {
    if (stage == WriteStage::begin) {
      db.execute("UPDATE crypto_envelope SET envelope = ?", {Blob(elsewhereJSON.begin(), elsewhereJSON.end())});
    }
  }));
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { racing.changePassword("pw", "new", std::nullopt); })),
            NotePrivacyError::Kind::accessRevoked);
  EXPECT_EQ(*privacy.envelope(), original);
  EXPECT_EQ(errorKind(expectError<CryptoError>([&] { privacy.changePassword("wrong", "new", std::nullopt); })),
            CryptoError::Kind::wrongPassword);
  EXPECT_EQ(*privacy.envelope(), original);
}

TEST_F(NotePrivacyTests, RestoreAccessAcceptsOnlyTheEnvelopesOwnKey) {
  SymmetricKey key = SymmetricKey::generate();
  SymmetricKey wrongKey = SymmetricKey::generate();
  CryptoEnvelope envelope = CryptoEnvelope::wrapVaultKey(key, "pw", fast, systemRandom());
  CryptoEnvelope withoutCheck = envelope;
  withoutCheck.keyCheck.reset();

  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)privacy.restoreAccess(key, envelope); })),
            NotePrivacyError::Kind::accessRevoked)
      << "no stored envelope";
  storeEnvelope(envelope);
  EXPECT_NO_THROW((void)privacy.restoreAccess(key, envelope));
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)privacy.restoreAccess(wrongKey, envelope); })),
            NotePrivacyError::Kind::accessRevoked)
      << "a wrong cached key is refused even without locked notes";
  CryptoEnvelope other = CryptoEnvelope::wrapVaultKey(key, "pw", fast, systemRandom());
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)privacy.restoreAccess(key, other); })),
            NotePrivacyError::Kind::accessRevoked);

  // An envelope written without a key check: only a locked note can vouch.
  storeEnvelope(withoutCheck);
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)privacy.restoreAccess(key, withoutCheck); })),
            NotePrivacyError::Kind::accessRevoked);
  Note note = make("Secret");
  LockedNotePayload payload;
  payload.text = "Secret";
  lockRow(note.id, payload, key);
  EXPECT_NO_THROW((void)privacy.restoreAccess(key, withoutCheck));
  EXPECT_EQ(errorKind(expectError<CryptoError>([&] { (void)privacy.restoreAccess(wrongKey, withoutCheck); })),
            CryptoError::Kind::tampered);
}

TEST_F(NotePrivacyTests, DeletePasswordChecksInOrder) {
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { privacy.deletePassword(); })),
            NotePrivacyError::Kind::passwordNotSet);
  SymmetricKey key = SymmetricKey::generate();
  storeEnvelope(CryptoEnvelope::wrapVaultKey(key, "pw", fast, systemRandom()));

  Note locked = make("Locked");
  LockedNotePayload payload;
  payload.text = "Locked";
  lockRow(locked.id, payload, key);
  database_.pool()->write(
      [&](Database& db) { db.execute("UPDATE note SET location = 'trash' WHERE id = ?", {locked.id}); });
  EXPECT_EQ(privacy.passwordResetStatus(), (NotePasswordResetStatus{true, 1, 1}));
  EXPECT_FALSE(privacy.passwordResetStatus().canReset());
  EXPECT_EQ(errorKind(expectError<NotePasswordResetError>([&] { privacy.deletePassword(); })),
            NotePasswordResetError::Kind::lockedNotesRemain);
  database_.pool()->write([&](Database& db) { db.execute("UPDATE note SET isLocked = 0 WHERE id = ?", {locked.id}); });
  EXPECT_EQ(errorKind(expectError<NotePasswordResetError>([&] { privacy.deletePassword(); })),
            NotePasswordResetError::Kind::trashNotEmpty);
  EXPECT_EQ(NotePasswordResetError(NotePasswordResetError::Kind::trashNotEmpty).description(),
            "Empty Trash yourself before deleting the notes password. No notes were deleted.");
  database_.pool()->write([&](Database& db) { db.execute("DELETE FROM note WHERE id = ?", {locked.id}); });

  testing::writeText(paths_.journal() / (locked.id + ".unreplayed.jsonl"), "");
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { privacy.deletePassword(); })),
            NotePrivacyError::Kind::pendingEdits);
  std::filesystem::remove(paths_.journal() / (locked.id + ".unreplayed.jsonl"));
  testing::writeText(paths_.journal() / (locked.id + ".jsonl"), "");
  EXPECT_TRUE(privacy.passwordResetStatus().canReset());
  privacy.deletePassword();
  EXPECT_FALSE(privacy.hasPassword());
}

TEST_F(NotePrivacyTests, ReadingLockedNotes) {
  SymmetricKey key = SymmetricKey::generate();
  auto access = std::make_shared<LockedNoteAccess>(store_, key, CryptoEnvelope{});
  Note plain = make("Plain text");
  EXPECT_EQ(access->note(plain.id), store_.note(plain.id)) << "a plain note comes back unchanged";
  EXPECT_EQ(access->note("0190b7a2-0000-7000-8000-000000000000"), std::nullopt);

  Note locked = make("Secret\nbody");
  LockedNotePayload payload;
  payload.text = "Secret\nbody ![](photo.png)";
  payload.attachments = {{"photo.png", someUUID + ".qch"}};
  lockRow(locked.id, payload, key);
  std::optional<Note> read = access->note(locked.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->text, payload.text);
  EXPECT_EQ(read->subtitle, "");
  EXPECT_EQ(read->title, locked.title);
  EXPECT_EQ(LockedNoteAccess::openPayload(*store_.note(locked.id), key).resolvedAttachmentIDs(),
            (std::map<std::string, std::string>{{"photo.png", someUUID}}));

  struct Case {
    const char* name;
    void (*change)(LockedNotePayload&);
  };
  const Case invalid[] = {
      {"version 2", [](LockedNotePayload& p) { p.version = 2; }},
      {"stored name not a UUID",
       [](LockedNotePayload& p) {
         p.attachments = {{"a.png", "photo.qch"}};
       }},
      {"another suffix",
       [](LockedNotePayload& p) {
         p.attachments = {{"a.png", someUUID + ".bin"}};
       }},
      {"attachment id not a UUID",
       [](LockedNotePayload& p) {
         p.attachmentIDs = {{{"a.png", "nope"}}};
       }},
  };
  for (const Case& c : invalid) {
    SCOPED_TRACE(c.name);
    LockedNotePayload changed = payload;
    c.change(changed);
    lockRow(locked.id, changed, key);
    EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)access->note(locked.id); })),
              NotePrivacyError::Kind::invalidPayload);
  }
  LockedNotePayload dotDot = payload;
  dotDot.attachments = {{"..", someUUID + ".qch"}};
  lockRow(locked.id, dotDot, key);
  EXPECT_THROW((void)access->note(locked.id), AttachmentFiles::FileError);

  // A payload sealed for another note does not open in this row.
  lockRow(locked.id, payload, key, plain.id);
  EXPECT_EQ(errorKind(expectError<CryptoError>([&] { (void)access->note(locked.id); })), CryptoError::Kind::tampered);
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)LockedNoteAccess::openPayload(plain, key); })),
            NotePrivacyError::Kind::invalidPayload);

  EXPECT_TRUE(access->attachmentFolderFiles(locked.id).empty());
  std::filesystem::create_directories(paths_.attachments() / locked.id / "sub");
  EXPECT_EQ(errorKind(expectError<NotePrivacyError>([&] { (void)access->attachmentFolderFiles(locked.id); })),
            NotePrivacyError::Kind::invalidPayload);
}

}  // namespace
}  // namespace ravo
