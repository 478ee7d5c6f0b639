// Discarding the sealed pairs of missing notes when the notes password is
// reset, and the plan a reset shows the user first.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "RavoNotesCore/Backup/BackupError.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Journal/JournalCodec.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Recovery/MissingJournalRecovery.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Store/JournalRecoveryGeneration.h"
#include "RavoNotesCore/Support/Base64.h"
#include "RavoNotesCore/Support/FileOperationError.h"
#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo::MissingJournalRecovery {
namespace {

using nlohmann::json;
using FileKind = FileOperationError::Kind;

void require(bool condition) {
  if (!condition) throw RetirementError();
}

void syncFolder(FileSystem& fs, const std::filesystem::path& folder) {
  try {
    fs.syncFolder(folder);
  } catch (const std::system_error&) {
    throw FileOperationError(FileKind::writeUnknown);
  }
}

FileIdentity identityOf(FileSystem& fs, const std::filesystem::path& path) {
  const std::optional<FileIdentity> identity = JournalRecoveryFiles::regularFileIdentity(fs, path);
  if (!identity) throw FileOperationError(FileKind::readNoSuchFile);
  return *identity;
}

std::filesystem::path journalPath(const std::filesystem::path& directory, const DiscardMarker& marker) {
  return directory / (marker.noteId + ".jsonl" + marker.suffix);
}

std::filesystem::path basePath(const std::filesystem::path& directory, const DiscardMarker& marker) {
  return directory / (marker.noteId + ".base" + marker.suffix);
}

bool noteExists(Database& db, std::string_view id) {
  return NoteStore::fetchNote(db, id).has_value();
}

bool noteExists(const NoteStore& store, std::string_view id) {
  return store.db().pool()->read([&](Database& db) { return noteExists(db, id); });
}

void unlinkAndSync(FileSystem& fs, const std::filesystem::path& path) {
  fs.unlink(path);
  syncFolder(fs, path.parent_path());
}

// ---- JSON ----

json identityJSON(const FileIdentity& identity) {
  return json{{"device", static_cast<std::uint64_t>(identity.device)},
              {"inode", static_cast<std::uint64_t>(identity.inode)},
              {"size", identity.size},
              {"seconds", identity.seconds},
              {"nanoseconds", identity.nanos}};
}

const json& member(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw DecodingError(DecodingError::Kind::keyNotFound, key, {key});
  if (found->is_null()) throw DecodingError(DecodingError::Kind::valueNotFound, key, {key});
  return *found;
}

std::int64_t integerOf(const json& value, const char* key) {
  if (!value.is_number_integer()) throw DecodingError(DecodingError::Kind::typeMismatch, key, {key});
  return value.is_number_unsigned() ? static_cast<std::int64_t>(value.get<std::uint64_t>()) : value.get<std::int64_t>();
}

std::string textOf(const json& value, const char* key) {
  if (!value.is_string()) throw DecodingError(DecodingError::Kind::typeMismatch, key, {key});
  return value.get<std::string>();
}

FileIdentity decodeIdentity(const json& value, const char* key) {
  if (!value.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, key, {key});
  return FileIdentity{integerOf(member(value, "device"), "device"), integerOf(member(value, "inode"), "inode"),
                      integerOf(member(value, "size"), "size"), integerOf(member(value, "seconds"), "seconds"),
                      integerOf(member(value, "nanoseconds"), "nanoseconds")};
}

// ---- Completing a discard from its marker, inside the write ----

void completeDiscard(const DiscardMarker& marker, const std::filesystem::path& directory,
                     const std::filesystem::path& markerPath, Database& db, FileSystem& fs) {
  validateDiscardMarker(marker, db);
  const std::filesystem::path journal = journalPath(directory, marker);
  const std::filesystem::path base = basePath(directory, marker);
  if (fs.exists(journal)) {
    require(identityOf(fs, journal) == marker.journal && identityOf(fs, base) == marker.base);
    require(isProtectedFile(fs, journal, JournalCodec::entryPrefix) &&
            isProtectedFile(fs, base, JournalCodec::basePrefix));
    unlinkAndSync(fs, journal);
  }
  if (fs.exists(base)) {
    require(identityOf(fs, base) == marker.base && isProtectedFile(fs, base, JournalCodec::basePrefix));
    unlinkAndSync(fs, base);
  }
  unlinkAndSync(fs, markerPath);
}

void checkToken(const DiscardToken& token, const NoteStore& store) {
  require(token.database == store.db().pool() &&
          AppPaths::standardized(token.directory) == AppPaths::standardized(store.paths().journal()));
}

std::uint64_t sizeOf(FileSystem& fs, const std::filesystem::path& path) {
  const std::optional<FileStatus> status = fs.status(path);
  return status ? status->size : 0;
}

}  // namespace

std::string encodeDiscardMarker(const DiscardMarker& marker) {
  json value{{"noteId", marker.noteId},
             {"suffix", marker.suffix},
             {"stateKey", marker.stateKey},
             {"journal", identityJSON(marker.journal)},
             {"base", identityJSON(marker.base)}};
  if (marker.recoveryID) value["recoveryID"] = *marker.recoveryID;
  if (marker.generation) value["generation"] = *marker.generation;
  return value.dump();
}

DiscardMarker decodeDiscardMarker(std::string_view bytes) {
  const json value = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) throw DecodingError(DecodingError::Kind::dataCorrupted, "The data is not a marker.");
  DiscardMarker marker;
  marker.noteId = textOf(member(value, "noteId"), "noteId");
  marker.suffix = textOf(member(value, "suffix"), "suffix");
  marker.stateKey = textOf(member(value, "stateKey"), "stateKey");
  if (value.contains("recoveryID") && !value["recoveryID"].is_null()) {
    marker.recoveryID = textOf(value["recoveryID"], "recoveryID");
  }
  if (value.contains("generation") && !value["generation"].is_null()) {
    marker.generation = integerOf(value["generation"], "generation");
  }
  marker.journal = decodeIdentity(member(value, "journal"), "journal");
  marker.base = decodeIdentity(member(value, "base"), "base");
  return marker;
}

void validateDiscardMarker(const DiscardMarker& marker, Database& db) {
  require(!marker.noteId.empty() && marker.noteId.find_first_of("/\\") == std::string::npos);
  require(JournalRecoveryFiles::isUnreplayedJournalSuffix(marker.suffix));
  require(marker.stateKey == generationKey(marker.noteId, marker.suffix));
  require(!noteExists(db, marker.noteId));
  const std::optional<std::string> row =
      db.fetchValue<std::string>("SELECT value FROM setting WHERE key=?", {marker.stateKey});
  if (!marker.recoveryID) {
    require(!marker.generation && !row);
    return;
  }
  require(marker.generation && row);
  const JournalRecoveryGeneration::State state = JournalRecoveryGeneration::decodeState(*row);
  require(state.recoveryID == *marker.recoveryID && state.generation == *marker.generation);
}

void writeDiscardMarker(const DiscardMarker& marker, const std::filesystem::path& path, FileSystem& fs) {
  fs.writeFileAtomically(path, encodeDiscardMarker(marker), 0600);
  syncFolder(fs, path.parent_path());
}

bool isProtectedFile(FileSystem& fs, const std::filesystem::path& path, std::string_view prefix) {
  const FileIdentity identity = identityOf(fs, path);
  if (identity.size == 0 || static_cast<std::uint64_t>(identity.size) > JournalRecoveryFiles::maximumFileSize) {
    return false;
  }
  const JournalRecoveryFiles::FileData data = JournalRecoveryFiles::regularFileData(fs, path);
  if (!data.bytes) throw FileOperationError(FileKind::readNoSuchFile);
  std::string_view content = *data.bytes;
  std::vector<std::string_view> lines;
  if (prefix == JournalCodec::entryPrefix) {
    if (!content.ends_with('\n')) return false;
    content.remove_suffix(1);
    std::size_t start = 0;
    while (true) {
      const std::size_t end = content.find('\n', start);
      lines.push_back(content.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  } else {
    lines.push_back(content);
  }
  return std::all_of(lines.begin(), lines.end(), [&](std::string_view line) {
    if (!line.starts_with(prefix)) return false;
    // Strict decoding: only the text the encoder would write for some bytes.
    const std::optional<std::vector<std::uint8_t>> sealed = base64::decodeStrict(line.substr(prefix.size()));
    return sealed && sealed->size() >= 28;
  });
}

DiscardToken prepareDiscard(std::string_view noteId, std::string_view suffix, const NoteStore& store,
                            bool forVaultReset, FileSystem& fs) {
  const std::filesystem::path directory = store.paths().journal();
  require(forVaultReset);
  require(!noteExists(store, noteId));
  const std::vector<Candidate> listed = candidates(directory, fs);
  require(std::find(listed.begin(), listed.end(), Candidate{std::string(noteId), std::string(suffix)}) != listed.end());
  DiscardMarker marker;
  marker.noteId = noteId;
  marker.suffix = suffix;
  const std::filesystem::path journal = journalPath(directory, marker);
  const std::filesystem::path base = basePath(directory, marker);
  require(isProtectedFile(fs, journal, JournalCodec::entryPrefix) &&
          isProtectedFile(fs, base, JournalCodec::basePrefix));
  marker.stateKey = generationKey(noteId, suffix);
  const std::optional<std::string> row = store.db().pool()->read([&](Database& db) {
    return db.fetchValue<std::string>("SELECT value FROM setting WHERE key=?", {marker.stateKey});
  });
  if (row) {
    const JournalRecoveryGeneration::State state = JournalRecoveryGeneration::decodeState(*row);
    marker.recoveryID = state.recoveryID;
    marker.generation = state.generation;
  }
  marker.journal = identityOf(fs, journal);
  marker.base = identityOf(fs, base);
  return DiscardToken{store.db().pool(), directory, std::move(marker)};
}

void validateDiscardsAndInvalidate(const std::vector<DiscardToken>& tokens, const NoteStore& store,
                                   const NoteSessionFence& fence, FileSystem& fs) {
  const std::filesystem::path directory = store.paths().journal();
  store.write([&](Database& db) {
    if (NoteSessionRegistry::captureFence(directory, fence.noteIDs) != fence) throw NoteSessionFenceError();
    for (const DiscardToken& token : tokens) {
      checkToken(token, store);
      validateDiscardMarker(token.marker, db);
      require(identityOf(fs, journalPath(token.directory, token.marker)) == token.marker.journal &&
              identityOf(fs, basePath(token.directory, token.marker)) == token.marker.base);
    }
    for (const std::string& id : fence.noteIDs) require(!noteExists(db, id));
    NoteSessionRegistry::invalidateSessions(directory, fence.noteIDs, fence);
  });
}

void discardLeftoverAfterConfirmation(const DiscardToken& token, const NoteStore& store, FileSystem& fs) {
  checkToken(token, store);
  const DiscardMarker& marker = token.marker;
  store.write([&](Database& db) {
    validateDiscardMarker(marker, db);
    const std::filesystem::path journal = journalPath(token.directory, marker);
    const std::filesystem::path base = basePath(token.directory, marker);
    require(identityOf(fs, journal) == marker.journal && identityOf(fs, base) == marker.base);
    require(isProtectedFile(fs, journal, JournalCodec::entryPrefix) &&
            isProtectedFile(fs, base, JournalCodec::basePrefix));
    const std::filesystem::path markerPath =
        token.directory / RecoveryMarkers::discardName(marker.noteId, marker.suffix);
    writeDiscardMarker(marker, markerPath, fs);
    unlinkAndSync(fs, journal);
    require(identityOf(fs, base) == marker.base);
    unlinkAndSync(fs, base);
    unlinkAndSync(fs, markerPath);
  });
}

std::set<std::string> finishDiscards(const std::filesystem::path& directory, const NoteStore& store,
                                     const std::set<std::string>& excluding, FileSystem& fs) {
  require(AppPaths::standardized(directory) == AppPaths::standardized(store.paths().journal()));
  std::set<std::string> excluded;
  std::exception_ptr firstError;
  for (const std::string& name : fs.list(directory)) {
    if (!name.starts_with(RecoveryMarkers::discardPrefix) || !name.ends_with(".json")) continue;
    try {
      const DiscardMarker marker =
          decodeDiscardMarker(fs.readFile(directory / name, JournalRecoveryFiles::maximumFileSize));
      require(RecoveryMarkers::discardName(marker.noteId, marker.suffix) == name);
      if (excluding.contains(marker.noteId)) {
        excluded.insert(marker.noteId);
        continue;
      }
      store.write([&](Database& db) { completeDiscard(marker, directory, directory / name, db, fs); });
    } catch (const std::exception&) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
  return excluded;
}

std::vector<std::string> ResetDiscardPlan::noteIDs() const {
  std::set<std::string> ids(ramOnlyNoteIDs.begin(), ramOnlyNoteIDs.end());
  for (const Item& item : items) ids.insert(item.noteID);
  return {ids.begin(), ids.end()};
}

ResetDiscardPlan prepareResetDiscard(const NoteStore& store, FileSystem& fs) {
  const std::filesystem::path directory = store.paths().journal();
  ResetDiscardPlan plan;
  for (const Candidate& candidate : candidates(directory, fs)) {
    if (noteExists(store, candidate.noteId)) throw BackupError(BackupError::Kind::pendingFiles);
    plan.items.push_back({candidate.noteId, candidate.suffix,
                          prepareDiscard(candidate.noteId, candidate.suffix, store, /*forVaultReset=*/true, fs)});
  }
  const std::vector<std::string> names = fs.list(directory);
  std::set<std::string> itemIDs;
  std::set<std::string> itemJournals;
  for (const ResetDiscardPlan::Item& item : plan.items) {
    itemIDs.insert(item.noteID);
    itemJournals.insert(item.noteID + ".jsonl" + item.suffix);
  }
  for (const std::string& id : NoteSessionRegistry::liveSessionIDs(directory)) {  // ascending
    if (itemIDs.contains(id) || noteExists(store, id)) continue;
    for (const std::string& name : names) {
      if ((name.starts_with(id + ".jsonl") || name.starts_with(id + ".base")) && sizeOf(fs, directory / name) > 0) {
        throw BackupError(BackupError::Kind::pendingFiles);
      }
    }
    plan.ramOnlyNoteIDs.push_back(id);
  }
  if (plan.items.empty() && plan.ramOnlyNoteIDs.empty()) throw BackupError(BackupError::Kind::pendingFiles);
  for (const std::string& name : names) {
    if (name.find(".jsonl") != std::string::npos && !itemJournals.contains(name) && sizeOf(fs, directory / name) > 0) {
      throw BackupError(BackupError::Kind::pendingFiles);
    }
  }
  const std::vector<std::string> ids = plan.noteIDs();
  plan.sessionFence = NoteSessionRegistry::captureFence(directory, {ids.begin(), ids.end()});
  return plan;
}

std::string resetWarning(const std::vector<std::string>& noteIDs) {
  const std::set<std::string> ids(noteIDs.begin(), noteIDs.end());
  std::string joined;
  for (const std::string& id : ids) joined += (joined.empty() ? "" : ", ") + id;
  return std::to_string(ids.size()) + " affected notes (ids: " + joined +
         "). Resetting permanently discards their unsaved edits, including any protected recovery files. If text is "
         "still visible in an open editor, cancel and select and copy it before resetting. You may also recover "
         "access with the password or another device.";
}

}  // namespace ravo::MissingJournalRecovery
