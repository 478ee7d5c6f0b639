#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {
namespace {

[[noreturn]] void revoked() {
  throw NotePrivacyError(NotePrivacyError::Kind::accessRevoked);
}

[[noreturn]] void invalidPayload() {
  throw NotePrivacyError(NotePrivacyError::Kind::invalidPayload);
}

}  // namespace

LockedNoteAccess::LockedNoteAccess(NoteStore store, const SymmetricKey& key, CryptoEnvelope envelopeAtUnlock,
                                   PrivacyEnvironment environment)
    : store_(std::move(store)),
      environment_(std::move(environment)),
      key_(key),
      envelopeAtUnlock_(std::move(envelopeAtUnlock)) {}

SymmetricKey LockedNoteAccess::journalKey() const {
  std::lock_guard lock(keyMutex_);
  if (!key_) revoked();
  return *key_;
}

void LockedNoteAccess::withJournalKey(const std::filesystem::path& directory) const {
  if (AppPaths::standardized(directory) != AppPaths::standardized(store_.paths().journal())) revoked();
  std::lock_guard lock(keyMutex_);
  if (!key_) revoked();
  store_.db().pool()->read([&](Database& db) {
    std::optional<CryptoEnvelope> expected;
    {
      std::lock_guard envelopeLock(envelopeMutex_);
      expected = envelopeAtUnlock_;
    }
    if (!expected) revoked();
    std::optional<CryptoEnvelope> stored = NotePrivacy::readEnvelope(db);
    if (!stored || !(*stored == *expected)) revoked();
  });
}

void LockedNoteAccess::protectedWrite(const std::filesystem::path& directory,
                                      const std::function<void(Database&, const SymmetricKey&)>& body) const {
  if (AppPaths::standardized(directory) != AppPaths::standardized(store_.paths().journal())) revoked();
  std::lock_guard lock(keyMutex_);
  if (!key_) revoked();
  const SymmetricKey key = *key_;
  store_.write([&](Database& db) {
    std::optional<CryptoEnvelope> expected;
    {
      std::lock_guard envelopeLock(envelopeMutex_);
      expected = envelopeAtUnlock_;
    }
    if (!expected) revoked();
    std::optional<CryptoEnvelope> stored = NotePrivacy::readEnvelope(db);
    if (!stored || !(*stored == *expected)) revoked();
    body(db, key);
  });
}

void LockedNoteAccess::revoke() noexcept {
  std::lock_guard lock(keyMutex_);
  key_.reset();
}

void LockedNoteAccess::acceptPasswordRewrap(std::string_view password) {
  std::lock_guard lock(keyMutex_);
  if (!key_) revoked();
  std::optional<CryptoEnvelope> stored =
      store_.db().pool()->read([](Database& db) { return NotePrivacy::readEnvelope(db); });
  if (!stored) revoked();
  SymmetricKey candidate = stored->unwrap(password);
  if (!CryptoEnvelope::sameKey(*key_, candidate)) revoked();
  std::lock_guard envelopeLock(envelopeMutex_);
  envelopeAtUnlock_ = std::move(stored);
}

std::optional<Note> LockedNoteAccess::note(std::string_view id) const {
  return withKey([&](const SymmetricKey& key) -> std::optional<Note> {
    std::optional<Note> row = store_.note(id);
    if (!row || !row->isLocked) return row;
    LockedNotePayload payload = openPayload(*row, key);
    row->text = std::move(payload.text);
    return row;
  });
}

LockedNotePayload LockedNoteAccess::openPayload(const Note& note, const SymmetricKey& key) {
  if (!note.isLocked || !note.encryptedPayload) invalidPayload();
  SecureBytes opened = NoteCipher::open(*note.encryptedPayload, key, note.id);
  LockedNotePayload payload = LockedNotePayload::fromJSON(asText(opened));
  if (payload.version != 1) invalidPayload();
  for (const auto& [name, id] : payload.resolvedAttachmentIDs()) {
    AttachmentFiles::validateFilename(name);
    if (!AttachmentFiles::isUUID(id)) invalidPayload();
  }
  for (const auto& [name, stored] : payload.attachments) {
    AttachmentFiles::validateFilename(name);
    if (!stored.ends_with(LockedNotePayload::sealedSuffix)) invalidPayload();
    if (!AttachmentFiles::isUUID(std::string_view(stored).substr(0, stored.size() - 4))) invalidPayload();
  }
  return payload;
}

std::map<std::string, std::filesystem::path> LockedNoteAccess::attachmentFolderFiles(std::string_view noteId) const {
  AttachmentFiles::validateFilename(noteId);
  FileSystem& files = *environment_.files;
  std::filesystem::path folder = store_.paths().attachments() / std::string(noteId);
  std::optional<FileStatus> status = files.status(folder);
  std::map<std::string, std::filesystem::path> result;
  if (!status) return result;
  if (status->isSymbolicLink() || !status->isDirectory()) invalidPayload();
  for (const std::string& name : files.list(folder)) {
    std::optional<FileStatus> entry = files.status(folder / name);
    if (!entry || !entry->isRegular()) invalidPayload();
    result.emplace(name, folder / name);
  }
  return result;
}

void LockedNoteAccess::requireNoPendingJournal(std::string_view noteId) const {
  FileSystem& files = *environment_.files;
  const std::filesystem::path journal = store_.paths().journal();
  if (!files.status(journal)) return;
  const std::string prefix = std::string(noteId) + ".";
  for (const std::string& name : files.list(journal)) {
    if (!name.starts_with(prefix)) continue;
    if (name.find(".unreplayed") != std::string::npos) throw NotePrivacyError(NotePrivacyError::Kind::pendingEdits);
    if (std::filesystem::path(name).extension() != ".jsonl") continue;
    std::optional<FileStatus> status = files.status(journal / name);
    if (!status) throw std::system_error(ENOENT, std::generic_category(), (journal / name).string());
    if (status->size > 0) throw NotePrivacyError(NotePrivacyError::Kind::pendingEdits);
  }
}

}  // namespace ravo
