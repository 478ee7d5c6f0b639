#include "RavoNotesCore/Recovery/MissingJournalRecovery.h"

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <system_error>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Journal/EditJournal.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Store/JournalRecoveryGeneration.h"
#include "RavoNotesCore/Store/RecoveryNotes.h"
#include "RavoNotesCore/Support/Base64.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo {

std::string RetirementError::description() const {
  return "The recovered journal files changed; they were left where they are.";
}

namespace MissingJournalRecovery {
namespace {

using nlohmann::json;
using FileKind = FileOperationError::Kind;

// The three digest labels. Frozen: markers and recovery states written by
// one launch are checked by the next.
constexpr std::string_view recoveryStateLabel = "ravo.missing-journal.recovery.1";
constexpr std::string_view removalLabel = "ravo.missing-journal.removal-chk.1";
constexpr std::string_view markerLabel = "ravo.missing-journal.marker-dig.1";
static_assert(recoveryStateLabel.size() == 31 && removalLabel.size() == 34 && markerLabel.size() == 33);

[[noreturn]] void fail(FileKind kind) {
  throw FileOperationError(kind);
}

Digest digestOf(std::string_view bytes, std::string_view noteId, std::string_view label, const SymmetricKey* key) {
  return JournalRecoveryFiles::journalFileDigest(bytes, noteId, label, key);
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string text;
  for (std::uint8_t byte : bytes) {
    text.push_back(digits[byte >> 4]);
    text.push_back(digits[byte & 15]);
  }
  return text;
}

bool sameDigest(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

std::filesystem::path journalPath(const std::filesystem::path& directory, std::string_view noteId,
                                  std::string_view suffix) {
  return directory / (std::string(noteId) + ".jsonl" + std::string(suffix));
}

std::filesystem::path basePath(const std::filesystem::path& directory, std::string_view noteId,
                               std::string_view suffix) {
  return directory / (std::string(noteId) + ".base" + std::string(suffix));
}

void syncFolder(FileSystem& fs, const std::filesystem::path& folder) {
  try {
    fs.syncFolder(folder);
  } catch (const std::system_error&) {
    fail(FileKind::writeUnknown);
  }
}

std::string readRegular(FileSystem& fs, const std::filesystem::path& path) {
  JournalRecoveryFiles::FileData data = JournalRecoveryFiles::regularFileData(fs, path);
  if (!data.bytes)
    fail(data.failure == JournalRecoveryFiles::FileData::Failure::tooLarge ? FileKind::readTooLarge
                                                                           : FileKind::readNoSuchFile);
  return std::move(*data.bytes);
}

JournalRecoveryFiles::FileIdentity identityOf(FileSystem& fs, const std::filesystem::path& path) {
  const std::optional<JournalRecoveryFiles::FileIdentity> identity =
      JournalRecoveryFiles::regularFileIdentity(fs, path);
  if (!identity) fail(FileKind::readNoSuchFile);
  return *identity;
}

// The access's key, copied under its lock.
std::shared_ptr<const SymmetricKey> keyOf(const LockedNoteAccess& access) {
  return access.withKey([](const SymmetricKey& key) { return std::make_shared<const SymmetricKey>(key); });
}

// Without a notes key, plain recovery notes may be written only in a
// library that shows no trace of note locking.
void requirePlainRecoveryAllowed(const NoteStore& store) {
  if (!RecoveryNotes(store).canRecoverMissingJournalPlain()) {
    throw JournalProtectionError(JournalProtectionError::Kind::keyRequired);
  }
}

bool noteExists(const NoteStore& store, std::string_view id) {
  return store.db().pool()->read([&](Database& db) { return NoteStore::fetchNote(db, id).has_value(); });
}

// ---- Digest cache ----

struct CacheKey {
  std::string path;
  JournalRecoveryFiles::FileIdentity journal;
  JournalRecoveryFiles::FileIdentity base;
  bool keyed = false;
  auto tie() const {
    return std::tie(path, journal.device, journal.inode, journal.size, journal.seconds, journal.nanos, base.device,
                    base.inode, base.size, base.seconds, base.nanos, keyed);
  }
  bool operator<(const CacheKey& other) const { return tie() < other.tie(); }
};

struct CachedDigests {
  std::string journalHash;  // recovery-state digests, hex
  std::string baseHash;
  Digest removalJournal{};
  Digest removalBase{};
};

struct DigestCache {
  std::mutex mutex;
  std::map<CacheKey, CachedDigests> entries;  // guarded by mutex
};

DigestCache& digestCache() {
  static DigestCache cache;
  return cache;
}

std::optional<CachedDigests> cacheLookup(const CacheKey& key) {
  DigestCache& cache = digestCache();
  std::lock_guard lock(cache.mutex);
  const auto found = cache.entries.find(key);
  if (found == cache.entries.end()) return std::nullopt;
  return found->second;
}

void cacheStore(const CacheKey& key, const CachedDigests& digests) {
  DigestCache& cache = digestCache();
  std::lock_guard lock(cache.mutex);
  cache.entries[key] = digests;
}

void cacheForget(const std::string& path) {
  DigestCache& cache = digestCache();
  std::lock_guard lock(cache.mutex);
  std::erase_if(cache.entries, [&](const auto& entry) { return entry.first.path == path; });
}

// The note an earlier recovery of exactly these digests produced.
std::optional<Note> previouslyRecoveredNote(const std::string& generationKeyText, const CachedDigests& digests,
                                            const std::optional<std::string>& avoiding, const NoteStore& store) {
  return store.db().pool()->read([&](Database& db) -> std::optional<Note> {
    const std::optional<std::string> value =
        db.fetchValue<std::string>("SELECT value FROM setting WHERE key=?", {generationKeyText});
    if (!value) return std::nullopt;
    const json state = json::parse(*value, nullptr, false);
    if (!state.is_object()) return std::nullopt;
    const auto text = [&](const char* key) -> std::optional<std::string> {
      const auto found = state.find(key);
      if (found == state.end() || !found->is_string()) return std::nullopt;
      return found->get<std::string>();
    };
    const std::optional<std::string> recoveryID = text("recoveryID");
    if (!recoveryID || text("journalHash") != digests.journalHash || text("baseHash") != digests.baseHash) {
      return std::nullopt;
    }
    if (avoiding && *avoiding == *recoveryID) return std::nullopt;
    std::optional<Note> note = NoteStore::fetchNote(db, *recoveryID);
    if (!note || note->deletedAt) return std::nullopt;
    return note;
  });
}

// Stores recovered text: a plain note without an access, else a locked note
// sealed with the notes key (also for a plain journal: a library with a notes
// password may hold secrets in any journal).
Note storeRecoveredText(std::string_view noteId, std::string_view text, std::int64_t revision,
                        const JournalRecoveryContext& context, const NoteStore& store, const LockedNoteAccess* access,
                        bool* created) {
  const Date now = store.db().clock().now();
  if (!access) {
    const BrowserRecoveryResult result =
        RecoveryNotes(store).restoreMissingJournalText(noteId, text, revision, now, context);
    *created = result.created;
    return result.note;
  }
  const BrowserRecoveryResult result = access->restoreMissingJournalText(noteId, text, revision, now, context);
  std::optional<Note> stored = access->note(result.note.id);
  if (!stored || stored->deletedAt) fail(FileKind::writeUnknown);
  *created = result.created;
  return std::move(*stored);
}

std::unique_ptr<EditJournal> openPair(const std::filesystem::path& directory, std::string_view noteId,
                                      std::string_view suffix, const LockedNoteAccess* access, bool baseOnly,
                                      FileSystem& fs) {
  try {
    return EditJournal::openForRecovery(directory, std::string(noteId), suffix, nullptr, baseOnly, std::nullopt, &fs);
  } catch (const JournalProtectionError& error) {
    if (error.kind != JournalProtectionError::Kind::keyRequired || !access) throw;
  }
  return EditJournal::openForRecovery(directory, std::string(noteId), suffix, keyOf(*access), baseOnly, std::nullopt,
                                      &fs);
}

// ---- Deleting one file of a pair ----

struct DeletionContext {
  const NoteStore& store;
  const LockedNoteAccess* access;
  FileSystem& fs;
};

void checkAccessFolder(const LockedNoteAccess& access, const std::filesystem::path& folder) {
  access.withJournalKey(folder);
}

// A deletion with the notes key: one write under the access's key lock in
// which the stored envelope is still the one the notes were unlocked with and
// the recovery note still opens with the key (else accessRevoked).
template <class Body>
void verifiedDeletion(const LockedNoteAccess& access, const std::filesystem::path& folder, std::string_view recoveryId,
                      Body&& body) {
  access.protectedWrite(folder, [&](Database& db, const SymmetricKey& key) {
    const std::optional<Note> recovered = NoteStore::fetchNote(db, recoveryId);
    if (!recovered || recovered->deletedAt) throw NotePrivacyError(NotePrivacyError::Kind::accessRevoked);
    if (recovered->isLocked) (void)LockedNoteAccess::openPayload(*recovered, key);
    body(db);
  });
}

// Reads the file, compares its digest with the expected one and removes it,
// inside one write that re-checks the notes first.
void deleteChecked(const DeletionContext& context, const Marker& marker, const std::filesystem::path& path,
                   std::span<const std::uint8_t> expected, std::string_view label, const SymmetricKey* key) {
  const std::filesystem::path folder = path.parent_path();
  auto fileStep = [&] {
    const std::string bytes = readRegular(context.fs, path);
    if (!sameDigest(digestOf(bytes, marker.noteId, label, key), expected)) throw RetirementError();
    try {
      context.fs.unlink(path);
    } catch (const std::system_error& error) {
      if (error.code() == std::errc::no_such_file_or_directory) throw RetirementError();
      throw;
    }
    syncFolder(context.fs, folder);
  };
  if (!context.access) {
    context.store.write([&](Database& db) {
      checkRetirementTargets(db, marker.noteId, marker.recoveryId, /*allowProtected=*/false);
      fileStep();
    });
    return;
  }
  verifiedDeletion(*context.access, folder, marker.recoveryId, [&](Database& db) {
    checkRetirementTargets(db, marker.noteId, marker.recoveryId, /*allowProtected=*/true);
    fileStep();
  });
}

void removeQuietlyMissing(FileSystem& fs, const std::filesystem::path& path) {
  try {
    fs.unlink(path);
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::no_such_file_or_directory) throw;
  }
}

// ---- Finishing one marker ----

// Stores the base again (the recovery note is gone, or the base changed) and
// rewrites the marker with the new note's id.
Marker recoverBaseAgain(const std::filesystem::path& directory, const Marker& marker, std::string_view tag,
                        const NoteStore& store, const LockedNoteAccess* access, FileSystem& fs) {
  const std::filesystem::path base = basePath(directory, marker.noteId, marker.suffix);
  const std::string bytes = readRegular(fs, base);
  auto journal = openPair(directory, marker.noteId, marker.suffix, access, /*baseOnly=*/true, fs);
  const std::optional<JournalBase> record = journal->base();
  if (!record) throw JournalProtectionError(JournalProtectionError::Kind::missingBase);
  const std::shared_ptr<const SymmetricKey> key = access ? keyOf(*access) : nullptr;
  const JournalRecoveryContext context{
      generationKey(marker.noteId, marker.suffix), std::string(tag) + hex(marker.journalHash),
      hex(digestOf(bytes, marker.noteId, recoveryStateLabel, key.get())), marker.recoveryId};
  bool created = false;
  const Note note =
      storeRecoveredText(marker.noteId, record->baseText, record->storeRevision, context, store, access, &created);
  if (readRegular(fs, base) != bytes) throw RetirementError();
  Marker rewritten = marker;
  rewritten.recoveryId = note.id;
  const Digest baseDigest = digestOf(bytes, marker.noteId, markerLabel, key.get());
  rewritten.baseHash.assign(baseDigest.begin(), baseDigest.end());
  rewritten.isProtected = key != nullptr;
  writeMarker(rewritten, directory / RecoveryMarkers::retirementName(marker.noteId, marker.suffix), fs);
  return rewritten;
}

void finishOneMarker(const std::filesystem::path& directory, const std::filesystem::path& markerPath,
                     const NoteStore& store, const LockedNoteAccess* access, FileSystem& fs) {
  Marker marker = decodeMarker(fs.readFile(markerPath, JournalRecoveryFiles::maximumFileSize));
  std::shared_ptr<const SymmetricKey> key;
  if (marker.isProtected) {
    if (!access) throw JournalProtectionError(JournalProtectionError::Kind::keyRequired);
    key = keyOf(*access);
  }
  const std::filesystem::path journal = journalPath(directory, marker.noteId, marker.suffix);
  const std::filesystem::path base = basePath(directory, marker.noteId, marker.suffix);
  const std::optional<FileStatus> journalStatus = fs.status(journal);
  const std::uint64_t journalSize = journalStatus ? journalStatus->size : 0;
  const bool baseExists = fs.status(base).has_value();
  const bool recoveryNoteExists = noteExists(store, marker.recoveryId);
  const DeletionContext context{store, access, fs};

  auto dropMarker = [&] {
    fs.unlink(markerPath);
    syncFolder(fs, directory);
  };
  auto finish = [&] {
    if (journalStatus && journalSize == 0 && !marker.suffix.empty()) removeQuietlyMissing(fs, journal);
    dropMarker();
  };
  auto baseStep = [&] {
    const std::string bytes = readRegular(fs, base);
    if (!sameDigest(digestOf(bytes, marker.noteId, markerLabel, key.get()), marker.baseHash)) {
      if (!access) requirePlainRecoveryAllowed(store);
      marker = recoverBaseAgain(directory, marker, "changed-base:", store, access, fs);
    }
    marker = decodeMarker(fs.readFile(markerPath, JournalRecoveryFiles::maximumFileSize));
    if (marker.isProtected && !access) throw JournalProtectionError(JournalProtectionError::Kind::keyRequired);
    deleteChecked(context, marker, base, marker.baseHash, markerLabel, marker.isProtected ? key.get() : nullptr);
    finish();
  };

  if (!recoveryNoteExists) {
    if (journalSize > 0) return dropMarker();  // left for a normal recovery
    if (!baseExists) throw RetirementError();
    marker = recoverBaseAgain(directory, marker, "lone-base:", store, access, fs);
    return baseStep();
  }
  if (journalSize > 0) {
    if (!baseExists) throw RetirementError();
    const std::string journalBytes = readRegular(fs, journal);
    const std::string baseBytes = readRegular(fs, base);
    if (!sameDigest(digestOf(journalBytes, marker.noteId, markerLabel, key.get()), marker.journalHash) ||
        !sameDigest(digestOf(baseBytes, marker.noteId, markerLabel, key.get()), marker.baseHash)) {
      return dropMarker();  // the pair changed: recovered again normally
    }
    deleteChecked(context, marker, journal, marker.journalHash, markerLabel, key.get());
    return baseStep();
  }
  if (!baseExists) return finish();
  baseStep();
}

json bytesJSON(std::span<const std::uint8_t> bytes) {
  return base64::encode(bytes);
}

std::vector<std::uint8_t> decodeBytes(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw DecodingError(DecodingError::Kind::keyNotFound, key, {key});
  if (!found->is_string()) throw DecodingError(DecodingError::Kind::typeMismatch, key, {key});
  std::optional<std::vector<std::uint8_t>> bytes = base64::decodeStrict(found->get<std::string>());
  if (!bytes) throw DecodingError(DecodingError::Kind::dataCorrupted, "Invalid Base64 in " + std::string(key), {key});
  return std::move(*bytes);
}

std::string decodeText(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw DecodingError(DecodingError::Kind::keyNotFound, key, {key});
  if (!found->is_string()) throw DecodingError(DecodingError::Kind::typeMismatch, key, {key});
  return found->get<std::string>();
}

bool isValidMarkerFor(const Marker& marker, std::string_view fileName) {
  return !RecoveryMarkers::isDamagedRetirementMarker(encodeMarker(marker), fileName);
}

}  // namespace

std::string generationKey(std::string_view noteId, std::string_view suffix) {
  return "journal.recovery.generation." + RecoveryMarkers::pairHash(noteId, suffix);
}

std::vector<Candidate> candidates(const std::filesystem::path& directory, FileSystem& fs) {
  std::map<std::string, std::vector<std::string>> journals;
  std::map<std::string, std::vector<std::string>> bases;
  for (const std::string& name : fs.list(directory)) {
    const auto split = [&](std::string_view marker) -> std::optional<std::pair<std::string, std::string>> {
      const std::size_t at = name.find(marker);
      if (at == std::string::npos || at == 0) return std::nullopt;
      std::string suffix = name.substr(at + marker.size());
      if (!JournalRecoveryFiles::isUnreplayedJournalSuffix(suffix)) return std::nullopt;
      return std::pair{name.substr(0, at), std::move(suffix)};
    };
    if (auto journal = split(".jsonl")) {
      std::optional<FileStatus> status;
      try {
        status = fs.status(directory / name);
      } catch (const std::system_error&) {
      }
      if (status && status->size > 0) journals[journal->first].push_back(journal->second);
    }
    if (auto base = split(".base")) bases[base->first].push_back(base->second);
  }
  std::vector<Candidate> result;
  for (const auto& [id, suffixes] : journals) {
    const auto found = bases.find(id);
    if (found == bases.end() || suffixes.size() != 1 || found->second.size() != 1 || suffixes[0] != found->second[0]) {
      continue;
    }
    result.push_back(Candidate{id, suffixes[0]});
  }
  return result;
}

std::string encodeMarker(const Marker& marker) {
  json value;
  value["noteId"] = marker.noteId;
  value["suffix"] = marker.suffix;
  value["recoveryId"] = marker.recoveryId;
  value["journalHash"] = bytesJSON(marker.journalHash);
  value["baseHash"] = bytesJSON(marker.baseHash);
  value["isProtected"] = marker.isProtected;
  return value.dump();
}

Marker decodeMarker(std::string_view bytes) {
  const json value = json::parse(bytes, nullptr, false);
  if (!value.is_object()) throw DecodingError(DecodingError::Kind::dataCorrupted, "The data is not a marker.");
  Marker marker;
  marker.noteId = decodeText(value, "noteId");
  marker.suffix = decodeText(value, "suffix");
  marker.recoveryId = decodeText(value, "recoveryId");
  marker.journalHash = decodeBytes(value, "journalHash");
  marker.baseHash = decodeBytes(value, "baseHash");
  const auto flag = value.find("isProtected");
  if (flag != value.end() && !flag->is_null()) {
    if (!flag->is_boolean()) throw DecodingError(DecodingError::Kind::typeMismatch, "isProtected", {"isProtected"});
    marker.isProtected = flag->get<bool>();
  }
  return marker;
}

void writeMarker(const Marker& marker, const std::filesystem::path& path, FileSystem& fs) {
  fs.writeFileAtomically(path, encodeMarker(marker), 0600);
  syncFolder(fs, path.parent_path());
}

void checkRetirementTargets(Database& db, std::string_view noteId, std::string_view recoveryId, bool allowProtected) {
  if (NoteStore::fetchNote(db, noteId)) throw RetirementError();
  const std::optional<Note> recovered = NoteStore::fetchNote(db, recoveryId);
  if (!recovered || recovered->deletedAt) throw RetirementError();
  if (recovered->isLocked && !allowProtected) throw JournalProtectionError(JournalProtectionError::Kind::keyRequired);
}

RecoveredJournal recover(std::string_view noteId, const std::filesystem::path& directory, std::string_view suffix,
                         const NoteStore& store, const LockedNoteAccess* access,
                         const std::optional<std::string>& avoidingRecoveryID, FileSystem& fs) {
  if (noteExists(store, noteId)) fail(FileKind::readCorruptFile);
  const std::vector<Candidate> listed = candidates(directory, fs);
  if (std::find(listed.begin(), listed.end(), Candidate{std::string(noteId), std::string(suffix)}) == listed.end()) {
    fail(FileKind::readCorruptFile);
  }
  if (!access) requirePlainRecoveryAllowed(store);
  const std::filesystem::path journalURL = journalPath(directory, noteId, suffix);
  const std::filesystem::path baseURL = basePath(directory, noteId, suffix);
  const std::string genKey = generationKey(noteId, suffix);
  const std::shared_ptr<const SymmetricKey> key = access ? keyOf(*access) : nullptr;

  const CacheKey cacheKey{journalURL.lexically_normal().string(), identityOf(fs, journalURL), identityOf(fs, baseURL),
                          key != nullptr};
  if (const std::optional<CachedDigests> cached = cacheLookup(cacheKey)) {
    if (std::optional<Note> earlier = previouslyRecoveredNote(genKey, *cached, avoidingRecoveryID, store)) {
      const std::string recoveryId = earlier->id;
      return RecoveredJournal{std::move(*earlier), false,
                              Retirement{store, journalURL, baseURL, cached->removalJournal, cached->removalBase,
                                         std::string(noteId), std::string(suffix), recoveryId, key != nullptr}};
    }
  }

  const std::string journalBytes = readRegular(fs, journalURL);
  const std::string baseBytes = readRegular(fs, baseURL);
  auto journal = openPair(directory, noteId, suffix, access, /*baseOnly=*/false, fs);
  const std::optional<JournalBase> base = journal->base();
  if (!base) throw JournalProtectionError(JournalProtectionError::Kind::missingBase);
  const std::vector<JournalEntry> entries = journal->entries();
  if (entries.empty()) fail(FileKind::readCorruptFile);
  std::string text = base->baseText;
  for (const JournalEntry& entry : entries) text = entry.changeSet.apply(text);

  CachedDigests digests;
  digests.journalHash = hex(digestOf(journalBytes, noteId, recoveryStateLabel, key.get()));
  digests.baseHash = hex(digestOf(baseBytes, noteId, recoveryStateLabel, key.get()));
  const JournalRecoveryContext context{genKey, digests.journalHash, digests.baseHash, avoidingRecoveryID};
  bool created = false;
  Note note = storeRecoveredText(noteId, text, base->storeRevision, context, store, access, &created);

  if (readRegular(fs, journalURL) != journalBytes || readRegular(fs, baseURL) != baseBytes) {
    fail(FileKind::writeUnknown);
  }
  digests.removalJournal = digestOf(journalBytes, noteId, removalLabel, key.get());
  digests.removalBase = digestOf(baseBytes, noteId, removalLabel, key.get());
  cacheStore(cacheKey, digests);
  const std::string recoveryId = note.id;
  return RecoveredJournal{std::move(note), created,
                          Retirement{store, journalURL, baseURL, digests.removalJournal, digests.removalBase,
                                     std::string(noteId), std::string(suffix), recoveryId, key != nullptr}};
}

void recoverLoneBase(std::string_view noteId, std::string_view suffix, const std::filesystem::path& directory,
                     const NoteStore& store, const LockedNoteAccess* access, FileSystem& fs) {
  if (!access) requirePlainRecoveryAllowed(store);
  const std::filesystem::path baseURL = basePath(directory, noteId, suffix);
  const std::string bytes = readRegular(fs, baseURL);
  auto journal = openPair(directory, noteId, suffix, access, /*baseOnly=*/true, fs);
  const std::optional<JournalBase> base = journal->base();
  if (!base) throw JournalProtectionError(JournalProtectionError::Kind::missingBase);
  const std::shared_ptr<const SymmetricKey> key = access ? keyOf(*access) : nullptr;
  const JournalRecoveryContext context{generationKey(noteId, suffix), "lone-base",
                                       hex(digestOf(bytes, noteId, recoveryStateLabel, key.get())), std::nullopt};
  bool created = false;
  const Note note = storeRecoveredText(noteId, base->baseText, base->storeRevision, context, store, access, &created);
  if (readRegular(fs, baseURL) != bytes) throw RetirementError();

  Marker marker{std::string(noteId), std::string(suffix), note.id, {}, {}, key != nullptr};
  const Digest baseDigest = digestOf(bytes, noteId, markerLabel, key.get());
  marker.baseHash.assign(baseDigest.begin(), baseDigest.end());
  const std::filesystem::path markerPath = directory / RecoveryMarkers::retirementName(noteId, suffix);
  writeMarker(marker, markerPath, fs);

  deleteChecked(DeletionContext{store, access, fs}, marker, baseURL, marker.baseHash, markerLabel, key.get());

  const std::string prefix = std::string(noteId) + ".jsonl.unreplayed";
  for (const std::string& name : fs.list(directory)) {
    if (!name.starts_with(prefix)) continue;
    const std::optional<FileStatus> status = fs.status(directory / name);
    if (status && status->isRegular() && status->size == 0) fs.unlink(directory / name);
  }
  fs.unlink(markerPath);
  syncFolder(fs, directory);
}

void removeLeftover(const Retirement& retirement, const LockedNoteAccess* access, FileSystem& fs) {
  if (retirement.isProtected && !access) throw JournalProtectionError(JournalProtectionError::Kind::keyRequired);
  const std::filesystem::path directory = retirement.journal.parent_path();
  if (access) checkAccessFolder(*access, directory);
  const std::shared_ptr<const SymmetricKey> key = retirement.isProtected ? keyOf(*access) : nullptr;

  auto removal = [&] {
    const std::string journalBytes = readRegular(fs, retirement.journal);
    const std::string baseBytes = readRegular(fs, retirement.base);
    if (!sameDigest(digestOf(journalBytes, retirement.noteId, removalLabel, key.get()), retirement.journalHash) ||
        !sameDigest(digestOf(baseBytes, retirement.noteId, removalLabel, key.get()), retirement.baseHash)) {
      throw RetirementError();
    }
    Marker marker{retirement.noteId, retirement.suffix, retirement.recoveryId, {}, {}, retirement.isProtected};
    const Digest journalDigest = digestOf(journalBytes, retirement.noteId, markerLabel, key.get());
    const Digest baseDigest = digestOf(baseBytes, retirement.noteId, markerLabel, key.get());
    marker.journalHash.assign(journalDigest.begin(), journalDigest.end());
    marker.baseHash.assign(baseDigest.begin(), baseDigest.end());
    const std::filesystem::path markerPath =
        directory / RecoveryMarkers::retirementName(retirement.noteId, retirement.suffix);
    writeMarker(marker, markerPath, fs);
    fs.unlink(retirement.journal);
    syncFolder(fs, directory);
    if (!sameDigest(digestOf(readRegular(fs, retirement.base), retirement.noteId, removalLabel, key.get()),
                    retirement.baseHash)) {
      throw RetirementError();
    }
    fs.unlink(retirement.base);
    syncFolder(fs, directory);
    fs.unlink(markerPath);
    syncFolder(fs, directory);
    cacheForget(retirement.journal.lexically_normal().string());
  };

  if (!access) {
    retirement.store.write([&](Database& db) {
      checkRetirementTargets(db, retirement.noteId, retirement.recoveryId, /*allowProtected=*/false);
      removal();
    });
    return;
  }
  verifiedDeletion(*access, directory, retirement.recoveryId, [&](Database& db) {
    checkRetirementTargets(db, retirement.noteId, retirement.recoveryId, /*allowProtected=*/true);
    removal();
  });
}

std::set<std::string> finishRetirements(const std::filesystem::path& directory, const NoteStore& store,
                                        const LockedNoteAccess* access, const std::set<std::string>& excluding,
                                        FileSystem& fs) {
  std::set<std::string> result;
  std::exception_ptr firstError;
  auto record = [&] {
    if (!firstError) firstError = std::current_exception();
  };

  // Discards cut short first: their pairs must not be recovered below.
  try {
    result.merge(finishDiscards(directory, store, excluding, fs));
  } catch (const std::exception&) {
    record();
  }
  for (const std::string& name : fs.list(directory)) {
    // The temporary file of a marker write that never reached its rename: no
    // marker, and nothing else reads it.
    if ((name.starts_with("." + std::string(RecoveryMarkers::retirementPrefix)) ||
         name.starts_with("." + std::string(RecoveryMarkers::discardPrefix))) &&
        name.ends_with(".tmp")) {
      try {
        fs.unlink(directory / name);
      } catch (const std::exception&) {
        record();
      }
      continue;
    }
    if (!name.starts_with(RecoveryMarkers::retirementPrefix) || !name.ends_with(".json")) continue;
    try {
      const Marker marker = decodeMarker(fs.readFile(directory / name, JournalRecoveryFiles::maximumFileSize));
      if (!isValidMarkerFor(marker, name)) fail(FileKind::readCorruptFile);
      if (excluding.contains(marker.noteId)) {
        result.insert(marker.noteId);
        continue;
      }
      finishOneMarker(directory, directory / name, store, access, fs);
    } catch (const std::exception&) {
      record();
    }
  }

  const std::vector<std::string> names = fs.list(directory);
  for (const std::string& name : names) {
    if (name.starts_with('.')) continue;
    const std::size_t at = name.find(".base");
    if (at == std::string::npos || at == 0) continue;
    const std::string noteId = name.substr(0, at);
    const std::string suffix = name.substr(at + 5);
    if (!JournalRecoveryFiles::isUnreplayedJournalSuffix(suffix)) continue;
    const std::string basePrefix = noteId + ".base";
    const std::string journalPrefix = noteId + ".jsonl";
    std::size_t bases = 0;
    bool journalsEmpty = true;
    for (const std::string& other : names) {
      if (other.starts_with(basePrefix)) ++bases;
      if (other.starts_with(journalPrefix)) {
        try {
          const std::optional<FileStatus> status = fs.status(directory / other);
          journalsEmpty = journalsEmpty && status && status->size == 0;
        } catch (const std::system_error&) {
          journalsEmpty = false;
        }
      }
    }
    if (bases != 1 || !journalsEmpty) continue;
    try {
      if (noteExists(store, noteId)) continue;
      if (excluding.contains(noteId)) {
        result.insert(noteId);
        continue;
      }
      recoverLoneBase(noteId, suffix, directory, store, access, fs);
    } catch (const std::exception&) {
      record();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
  return result;
}

void clearDigestCache() {
  DigestCache& cache = digestCache();
  std::lock_guard lock(cache.mutex);
  cache.entries.clear();
}

}  // namespace MissingJournalRecovery
}  // namespace ravo
