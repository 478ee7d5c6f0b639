// Attachments of locked notes: added only in sealed form (the plain content
// never enters the library folder) and read back into a file, as a size or
// as bytes.
#include <set>

#include "RavoNotesCore/Attachments/AttachmentNames.h"
#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/Crypto/ChunkedCipher.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Crypto/NoteCipher.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/LockedNotes/LockedNoteRows.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Privacy/SealedFileRead.h"

namespace ravo {
namespace {

// The first numbered form of the usable name whose key is not taken.
std::string chooseName(std::string_view proposed, const std::set<std::string>& taken) {
  const std::string usable = attachments::usableName(proposed);
  for (std::int64_t k = 1;; ++k) {
    std::string candidate = attachments::freeNameCandidate(usable, k);
    if (!taken.contains(AttachmentFiles::fileSystemKey(candidate))) return candidate;
  }
}

std::set<std::string> takenKeys(const LockedNotePayload& payload) {
  std::set<std::string> taken;
  for (const auto& [name, stored] : payload.attachments) taken.insert(AttachmentFiles::fileSystemKey(name));
  return taken;
}

std::string storedNameOf(const std::string& id) {
  return id + std::string(LockedNotePayload::sealedSuffix);
}

}  // namespace

template <class Body>
auto LockedNoteAccess::addingAttachments(std::string_view noteIdView, Body&& body) const {
  const std::string noteId(noteIdView);
  return withKey([&](const SymmetricKey& key) {
    const AttachmentFiles files = attachmentFiles();
    std::optional<AttachmentFiles::Staged> staged;
    try {
      auto result = store_.write([&](Database& db) {
        const Note note = requireNote(noteId, db);
        LockedNotePayload payload = openPayload(note, key);
        requireNoPendingWork(noteId, db);
        auto value = body(key, files, payload, staged, db);
        AttachmentFiles::record(*staged, false, db);
        writeLockedAttachmentRows(payload.text, payload.attachments, payload.attachmentIDs, noteId, db);
        std::string json = payload.json();
        Blob sealed = NoteCipher::seal(asBytes(json), key, noteId);
        wipeString(json);
        db.execute("UPDATE note SET encryptedPayload = ?, revision = revision + 1 WHERE id = ?", {sealed, noteId});
        return value;
      });
      if (staged) files.install(*staged);
      staged.reset();
      store_.db().pool()->read([&](Database& db) { requireNoPendingWork(noteId, db); });
      return result;
    } catch (...) {
      if (staged) files.discard(*staged);
      throw;
    }
  });
}

std::string LockedNoteAccess::addOne(std::string_view noteId, std::string_view proposed,
                                     const std::function<void(const SymmetricKey&, const std::string& stored,
                                                              const std::filesystem::path& output)>& seal) const {
  return addingAttachments(noteId, [&](const SymmetricKey& key, const AttachmentFiles& files,
                                       LockedNotePayload& payload, std::optional<AttachmentFiles::Staged>& staged,
                                       Database& db) {
    const std::string name = chooseName(proposed, takenKeys(payload));
    std::map<std::string, std::string> ids = payload.resolvedAttachmentIDs();
    // A name the text refers to without a file (or a row whose file went)
    // gets its file under its old id.
    std::optional<std::string> id;
    for (auto it = ids.begin(); it != ids.end(); ++it) {
      if (AttachmentFiles::fileSystemKey(it->first) == AttachmentFiles::fileSystemKey(name)) {
        id = it->second;
        ids.erase(it);
        break;
      }
    }
    if (!id) id = newTimeOrderedID(db.clock().now());
    ids[name] = *id;
    const std::string stored = storedNameOf(*id);
    staged =
        files.stageFiles({stored}, std::string(noteId),
                         [&](const std::string&, const std::filesystem::path& output) { seal(key, stored, output); });
    payload.attachments[name] = stored;
    payload.attachmentIDs = std::move(ids);
    return name;
  });
}

std::string LockedNoteAccess::addAttachment(std::string_view data, std::string_view filename,
                                            std::string_view noteId) const {
  return addOne(noteId, filename,
                [&](const SymmetricKey& key, const std::string& stored, const std::filesystem::path& output) {
                  ChunkedCipher::encrypt(asBytes(data), output, key, stored, {*environment_.files});
                });
}

std::string LockedNoteAccess::addAttachment(const std::filesystem::path& file, std::string_view noteId) const {
  return addOne(noteId, file.filename().string(),
                [&](const SymmetricKey& key, const std::string& stored, const std::filesystem::path& output) {
                  ChunkedCipher::encrypt(file, output, key, stored, {*environment_.files});
                });
}

std::vector<std::string> LockedNoteAccess::addAttachments(const std::vector<ImportedAttachment>& inputs,
                                                          std::string_view noteId,
                                                          const std::optional<AttachmentSourceGuard>& guard) const {
  if (inputs.empty()) return {};
  return addingAttachments(
      noteId, [&](const SymmetricKey& key, const AttachmentFiles& files, LockedNotePayload& payload,
                  std::optional<AttachmentFiles::Staged>& staged, Database& db) {
        if (guard) checkSource(*guard, std::string(noteId), payload, key, db);
        std::set<std::string> taken = takenKeys(payload);
        std::map<std::string, std::string> ids = payload.resolvedAttachmentIDs();
        std::map<std::string, const std::string*> contents;  // stored name -> bytes
        std::vector<std::string> names;
        for (const ImportedAttachment& input : inputs) {
          std::string name = chooseName(input.filename, taken);
          taken.insert(AttachmentFiles::fileSystemKey(name));
          const std::string id = newTimeOrderedID(db.clock().now());
          ids[name] = id;
          payload.attachments[name] = storedNameOf(id);
          contents[storedNameOf(id)] = &input.data;
          names.push_back(std::move(name));
        }
        std::vector<std::string> storedNames;
        for (const auto& [stored, bytes] : contents) storedNames.push_back(stored);
        staged = files.stageFiles(
            storedNames, std::string(noteId), [&](const std::string& stored, const std::filesystem::path& output) {
              ChunkedCipher::encrypt(asBytes(*contents.at(stored)), output, key, stored, {*environment_.files});
            });
        payload.attachmentIDs = std::move(ids);
        return names;
      });
}

void LockedNoteAccess::checkSource(const AttachmentSourceGuard& guard, const std::string& noteId,
                                   const LockedNotePayload& payload, const SymmetricKey& key, Database& db) const {
  using Failure = AttachmentSourceGuard::Failure;
  guard.validate(requireNote(noteId, db));
  const std::string wanted = AttachmentFiles::fileSystemKey(guard.filename);
  std::optional<std::string> stored;
  for (const auto& [name, storedName] : payload.attachments) {
    if (AttachmentFiles::fileSystemKey(name) == wanted) stored = storedName;
  }
  if (!stored) throw Failure();
  if (!db.fetchValue<bool>(
             "SELECT EXISTS(SELECT 1 FROM attachment WHERE noteId=? AND filename=? AND deletedAt IS NULL)",
             {noteId, *stored})
           .value_or(false)) {
    throw Failure();
  }
  const std::map<std::string, std::filesystem::path> folder = attachmentFolderFiles(noteId);
  auto file = folder.find(*stored);
  if (file == folder.end()) throw Failure();
  const SecureBytes bytes = ChunkedCipher::decrypt(file->second, key, *stored,
                                                   static_cast<std::uint64_t>(guard.maximumBytes), *environment_.files);
  guard.verify(asText(bytes));
}

std::pair<std::filesystem::path, std::string> LockedNoteAccess::locateAttachment(std::string_view name,
                                                                                 std::string_view noteId,
                                                                                 const SymmetricKey& key) const {
  const Note note = store_.db().pool()->read([&](Database& db) { return requireNote(noteId, db); });
  const LockedNotePayload payload = openPayload(note, key);
  const std::string wanted = AttachmentFiles::fileSystemKey(name);
  for (const auto& [attachmentName, stored] : payload.attachments) {
    if (AttachmentFiles::fileSystemKey(attachmentName) != wanted) continue;
    const std::map<std::string, std::filesystem::path> folder = attachmentFolderFiles(noteId);
    auto file = folder.find(stored);
    if (file == folder.end()) break;
    return {file->second, stored};
  }
  throw NotePrivacyError(NotePrivacyError::Kind::attachmentMissing, std::string(name));
}

void LockedNoteAccess::decryptAttachment(std::string_view name, std::string_view noteId,
                                         const std::filesystem::path& output) const {
  withKey([&](const SymmetricKey& key) {
    const auto [file, stored] = locateAttachment(name, noteId, key);
    ChunkedCipher::decrypt(file, output, key, stored, {*environment_.files});
  });
}

std::uint64_t LockedNoteAccess::attachmentSize(std::string_view name, std::string_view noteId) const {
  return withKey([&](const SymmetricKey& key) {
    const auto [file, stored] = locateAttachment(name, noteId, key);
    return ChunkedCipher::plaintextSize(file, *environment_.files);
  });
}

SecureBytes LockedNoteAccess::attachmentData(std::string_view name, std::string_view noteId,
                                             std::uint64_t maximumBytes) const {
  return withKey([&](const SymmetricKey& key) {
    const auto [file, stored] = locateAttachment(name, noteId, key);
    return ChunkedCipher::decrypt(file, key, stored, maximumBytes, *environment_.files);
  });
}

}  // namespace ravo
