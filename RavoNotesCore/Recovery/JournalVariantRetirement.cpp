// Retiring variant sources after the user confirmed, finishing retirements a
// crash cut short, the listings of pending work and the quarantine's binding.
#include <algorithm>
#include <exception>
#include <memory>
#include <system_error>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Journal/JournalRecords.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/Recovery/JournalVariantRecovery.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Recovery/internal/VariantFiles.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo::JournalVariantRecovery {
namespace {

using detail::fail;
using Kind = Failure::Kind;

void require(bool condition) {
  if (!condition) fail(Kind::changed);
}

bool hasPathSeparator(std::string_view name) {
  return name.find_first_of("/\\") != std::string_view::npos;
}

// ---- Checks shared by confirming and finishing ----

void checkSourceNote(const Marker& marker, const std::filesystem::path& directory, Database& db, FileSystem& fs) {
  const std::optional<Note> note = NoteStore::fetchNote(db, marker.noteId);
  if (!marker.sourceRevision) {
    require(!marker.abortedBytes && !note);
    return;
  }
  require(marker.abortedBytes && note && note->revision == *marker.sourceRevision);
  if (marker.abortedBytes->empty()) {
    for (const Source& source : marker.sources) require(detail::isSetAsideName(source.name, marker.noteId));
  } else {
    require(readBoundedFile(fs, abortedMarkerPath(marker.noteId, directory)) == *marker.abortedBytes);
  }
}

// The file is still what the recovery read.
void checkSourceFile(const Marker& marker, const Source& source, const std::filesystem::path& directory,
                     const SymmetricKey* key, FileSystem& fs) {
  require(!hasPathSeparator(source.name) && source.name.starts_with(marker.noteId + "."));
  require(detail::sourceDigest(readBoundedFile(fs, directory / source.name), marker.noteId, key) == source.hash);
}

void verifySources(const Marker& marker, const std::filesystem::path& directory, const SymmetricKey* key, Database& db,
                   bool allowMissing, FileSystem& fs) {
  verifyRecordedState(marker, db);
  checkSourceNote(marker, directory, db, fs);
  for (const Source& source : marker.sources) {
    if (allowMissing && !detail::entryExists(fs, directory / source.name)) continue;
    checkSourceFile(marker, source, directory, key, fs);
  }
}

// Journals before bases: an interrupted retirement leaves at worst bases,
// from which variants can be rebuilt.
std::vector<Source> removalOrder(const Marker& marker) {
  std::vector<Source> order = marker.sources;
  const std::string journalPrefix = marker.noteId + ".jsonl";
  std::stable_sort(order.begin(), order.end(), [&](const Source& a, const Source& b) {
    const bool aJournal = a.name.starts_with(journalPrefix);
    const bool bJournal = b.name.starts_with(journalPrefix);
    if (aJournal != bJournal) return aJournal;
    return a.name < b.name;
  });
  return order;
}

void removeSources(const Marker& marker, const std::filesystem::path& directory, const SymmetricKey* key, Database& db,
                   FileSystem& fs, const StepHook& afterEach) {
  for (const Source& source : removalOrder(marker)) {
    checkSourceNote(marker, directory, db, fs);
    const std::filesystem::path path = directory / source.name;
    if (!detail::entryExists(fs, path)) continue;
    checkSourceFile(marker, source, directory, key, fs);
    fs.unlink(path);
    detail::flushFolder(fs, directory);
    if (afterEach) afterEach();
  }
}

bool isAbortedMode(const Marker& marker) {
  return marker.sourceRevision && marker.abortedBytes && !marker.abortedBytes->empty();
}

void clearAbortedIfResolved(const Marker& marker, const NoteStore& store, FileSystem& fs) {
  if (isAbortedMode(marker) && abortedSourceFiles(marker.noteId, store, fs).empty()) {
    clearResolvedAbortedSourceFiles(marker.noteId, store, fs);
  }
}

// Every variant note still there and, when locked, opening under the key.
void requireLiveVariants(const Marker& marker, const SymmetricKey& key, Database& db) {
  for (const std::string& id : marker.ids) {
    const std::optional<Note> note = NoteStore::fetchNote(db, id);
    require(note && !note->deletedAt);
    if (note->isLocked) (void)LockedNoteAccess::openPayload(*note, key);
  }
}

void finishPendingRetirement(const SymmetricKey* key, Database& db, const Marker& marker,
                             const std::filesystem::path& directory, const std::filesystem::path& markerPath,
                             const NoteStore& store, FileSystem& fs) {
  if (!marker.sourceRevision && NoteStore::fetchNote(db, marker.noteId)) {
    // The note came back: nothing more is removed; what remains waits for
    // a recovery of the aborted kind.
    verifyRecordedState(marker, db);
    Aborted aborted{marker.noteId, {}};
    for (const Source& source : marker.sources) {
      if (detail::entryExists(fs, directory / source.name)) aborted.files.push_back(source.name);
    }
    if (!aborted.files.empty()) {
      detail::writeMarkerDurably(fs, abortedMarkerPath(marker.noteId, directory), encodeAborted(aborted));
    }
    detail::removeMarker(fs, markerPath);
    return;
  }
  verifySources(marker, directory, key, db, /*allowMissing=*/true, fs);
  removeSources(marker, directory, key, db, fs, {});
  detail::removeMarker(fs, markerPath);
  clearAbortedIfResolved(marker, store, fs);
}

bool anyVariantMissing(const Marker& marker, const NoteStore& store) {
  return store.db().pool()->read([&](Database& db) {
    return std::any_of(marker.ids.begin(), marker.ids.end(),
                       [&](const std::string& id) { return !NoteStore::fetchNote(db, id).has_value(); });
  });
}

detail::Mode modeOf(const Marker& marker) {
  if (!marker.sourceRevision || !marker.abortedBytes) return detail::Mode::plain;
  return marker.abortedBytes->empty() ? detail::Mode::movedAside : detail::Mode::aborted;
}

void finishOneConfirmation(const std::string& bytes, Marker marker, const std::filesystem::path& markerPath,
                           const NoteStore& store, const LockedNoteAccess* access, FileSystem& fs) {
  const std::filesystem::path directory = store.paths().journal();
  if (anyVariantMissing(marker, store)) {
    // Only bases can remain (journals go first): rebuild the variants from
    // them before anything more is removed.
    std::size_t remaining = 0;
    bool any = false;
    for (const Source& source : marker.sources) {
      if (!detail::entryExists(fs, directory / source.name)) continue;
      any = true;
      require(source.name.starts_with(marker.noteId + ".base"));
      ++remaining;
    }
    require(any);
    if (remaining > 4) fail(Kind::tooMany);
    const detail::Pending pending{marker, bytes};
    const Result rebuilt = detail::recoverVariants(marker.noteId, store, access, modeOf(marker), &pending, fs);
    require(readBoundedFile(fs, markerPath) == bytes);
    marker = rebuilt.retirement.marker;
    detail::writeMarkerDurably(fs, markerPath, encodeMarker(marker));
  }
  if (marker.isProtected) {
    if (!access) throw JournalProtectionError(JournalProtectionError::Kind::keyRequired);
    access->protectedWrite(directory, [&](Database& db, const SymmetricKey& key) {
      requireLiveVariants(marker, key, db);
      finishPendingRetirement(&key, db, marker, directory, markerPath, store, fs);
    });
  } else {
    store.write([&](Database& db) { finishPendingRetirement(nullptr, db, marker, directory, markerPath, store, fs); });
  }
}

// Entries named prefix + ... + ".json", in listing order.
std::vector<std::string> markerNames(FileSystem& fs, const std::filesystem::path& directory, std::string_view prefix) {
  std::vector<std::string> names;
  for (std::string& name : fs.list(directory)) {
    if (name.starts_with(prefix) && name.ends_with(".json")) names.push_back(std::move(name));
  }
  return names;
}

Marker readConfirmation(FileSystem& fs, const std::filesystem::path& directory, const std::string& name,
                        std::string* bytesOut = nullptr) {
  std::string bytes = readBoundedFile(fs, directory / name);
  Marker marker = decodeMarker(bytes);
  require(confirmationMarkerPath(marker.noteId, directory).filename() == name);
  if (bytesOut) *bytesOut = std::move(bytes);
  return marker;
}

Aborted readAborted(FileSystem& fs, const std::filesystem::path& directory, const std::string& name) {
  Aborted aborted = decodeAborted(readBoundedFile(fs, directory / name));
  require(abortedMarkerPath(aborted.noteId, directory).filename() == name);
  return aborted;
}

}  // namespace

void removeAfterConfirmation(const Retirement& retirement, const NoteStore& store, const LockedNoteAccess* access,
                             FileSystem& fs, const StepHook& afterEach) {
  const std::filesystem::path directory = store.paths().journal();
  require(AppPaths::standardized(retirement.directory) == AppPaths::standardized(directory));
  const Marker& marker = retirement.marker;
  auto body = [&](Database& db, const SymmetricKey* key) {
    verifyRecordedState(marker, db);
    checkSourceNote(marker, directory, db, fs);
    for (const Source& source : marker.sources) checkSourceFile(marker, source, directory, key, fs);
    const std::filesystem::path markerPath = confirmationMarkerPath(marker.noteId, directory);
    detail::writeMarkerDurably(fs, markerPath, encodeMarker(marker));
    removeSources(marker, directory, key, db, fs, afterEach);
    detail::removeMarker(fs, markerPath);
    clearAbortedIfResolved(marker, store, fs);
  };
  if (marker.isProtected) {
    if (!access) throw JournalProtectionError(JournalProtectionError::Kind::keyRequired);
    access->protectedWrite(directory, [&](Database& db, const SymmetricKey& key) { body(db, &key); });
  } else {
    store.write([&](Database& db) { body(db, nullptr); });
  }
}

std::set<std::string> finishPending(const NoteStore& store, const LockedNoteAccess* access,
                                    const std::set<std::string>& excluding, FileSystem& fs) {
  const std::filesystem::path directory = store.paths().journal();
  std::set<std::string> excluded;
  std::exception_ptr firstError;
  auto record = [&] {
    if (!firstError) firstError = std::current_exception();
  };

  for (const std::string& name : fs.list(directory)) {
    // The temporary file of a marker write cut short before its rename: no
    // marker, and nothing else reads it.
    const bool temporary =
        name.ends_with(".tmp") && (name.starts_with("." + std::string(RecoveryMarkers::confirmPrefix)) ||
                                   name.starts_with("." + std::string(RecoveryMarkers::abortedPrefix)));
    if (!temporary) continue;
    try {
      fs.unlink(directory / name);
    } catch (const std::exception&) {
      record();
    }
  }

  for (const std::string& name : markerNames(fs, directory, RecoveryMarkers::confirmPrefix)) {
    try {
      std::string bytes;
      Marker marker = readConfirmation(fs, directory, name, &bytes);
      if (excluding.contains(marker.noteId)) {
        excluded.insert(marker.noteId);
        continue;
      }
      finishOneConfirmation(bytes, std::move(marker), directory / name, store, access, fs);
    } catch (const std::exception&) {
      record();
    }
  }

  // A listing failure is thrown at once, replacing anything recorded.
  for (const std::string& name : markerNames(fs, directory, RecoveryMarkers::abortedPrefix)) {
    try {
      const Aborted aborted = readAborted(fs, directory, name);
      if (excluding.contains(aborted.noteId)) {
        excluded.insert(aborted.noteId);
        continue;
      }
      if (abortedSourceFiles(aborted.noteId, store, fs).empty()) {
        clearResolvedAbortedSourceFiles(aborted.noteId, store, fs);
      }
    } catch (const std::exception&) {
      record();
    }
  }
  if (firstError) std::rethrow_exception(firstError);
  return excluded;
}

std::vector<std::string> pendingNoteIDs(const NoteStore& store, FileSystem& fs) {
  const std::filesystem::path directory = store.paths().journal();
  std::vector<std::string> ids;
  for (const std::string& name : markerNames(fs, directory, RecoveryMarkers::confirmPrefix)) {
    ids.push_back(readConfirmation(fs, directory, name).noteId);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::string> abortedNoteIDs(const NoteStore& store, FileSystem& fs) {
  const std::filesystem::path directory = store.paths().journal();
  std::vector<std::string> ids;
  for (const std::string& name : markerNames(fs, directory, RecoveryMarkers::abortedPrefix)) {
    const Aborted aborted = readAborted(fs, directory, name);
    (void)abortedSourceFiles(aborted.noteId, store, fs);
    ids.push_back(aborted.noteId);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::vector<std::string> restoredSourceLeftovers(std::string_view noteIdView, const NoteStore& store, FileSystem& fs) {
  const std::string noteId(noteIdView);
  require(isValidNoteId(noteId));
  const std::string key = stateKey(noteId);
  const bool recorded = store.db().pool()->read([&](Database& db) {
    return db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM setting WHERE key=?)", {key}).value_or(false);
  });
  if (!recorded) return {};
  const std::filesystem::path directory = store.paths().journal();
  require(!detail::entryExists(fs, directory / (noteId + ".base")));
  if (detail::entryExists(fs, directory / (noteId + ".jsonl"))) {
    require(readBoundedFile(fs, directory / (noteId + ".jsonl")).empty());
  }
  return store.db().pool()->read([&](Database& db) -> std::vector<std::string> {
    if (!NoteStore::fetchNote(db, noteId)) return {};
    const std::optional<std::string> value = db.fetchValue<std::string>("SELECT value FROM setting WHERE key=?", {key});
    if (!value) return {};
    const State state = decodeState(*value);
    require(!state.ids.empty() && state.ids.size() <= 4);
    for (const std::string& id : state.ids) {
      const std::optional<Note> note = NoteStore::fetchNote(db, id);
      require(note && !note->deletedAt);
    }
    std::vector<std::string> kept;
    for (const Source& source : state.sources) {
      require(!hasPathSeparator(source.name) && source.name.starts_with(noteId + "."));
      if (source.name.find(".unreplayed") != std::string::npos && detail::entryExists(fs, directory / source.name)) {
        kept.push_back(source.name);
      }
    }
    std::sort(kept.begin(), kept.end());
    return kept;
  });
}

QuarantineBinding quarantineBinding(std::string_view markerBytes, std::string_view name,
                                    const std::filesystem::path& directory, Database& db, bool allowMissingFiles,
                                    FileSystem& fs) {
  const Marker marker = decodeMarker(markerBytes);
  const State state = decodeState(marker.stateBytes);
  require(isValidNoteId(marker.noteId));
  require(confirmationMarkerPath(marker.noteId, directory).filename() == name);
  require(marker.stateKey == stateKey(marker.noteId));
  require(state.ids == marker.ids && state.sources == marker.sources);
  require(!marker.ids.empty() && marker.ids.size() <= 4 && !marker.sources.empty());
  std::set<std::string> distinct;
  for (const Source& source : marker.sources) require(distinct.insert(source.name).second);
  require(db.fetchValue<std::string>("SELECT value FROM setting WHERE key=?", {marker.stateKey}) == marker.stateBytes);
  // The quarantine takes only a recovery whose variants were not all saved.
  require(std::any_of(marker.ids.begin(), marker.ids.end(),
                      [&](const std::string& id) { return !NoteStore::fetchNote(db, id).has_value(); }));
  require(NoteStore::fetchNote(db, marker.noteId).has_value() == marker.sourceRevision.has_value());

  QuarantineBinding binding;
  binding.noteId = marker.noteId;
  binding.hasSourceRevision = marker.sourceRevision.has_value();
  const std::string journalPrefix = marker.noteId + ".jsonl";
  const std::string basePrefix = marker.noteId + ".base";
  for (const Source& source : marker.sources) {
    const std::string& sourceName = source.name;
    bool allowed = false;
    if (sourceName.starts_with(journalPrefix)) {
      allowed = !hasPathSeparator(sourceName) && !detail::entryExists(fs, directory / sourceName);
    } else if (sourceName == basePrefix) {
      allowed = !marker.sourceRevision;
    } else if (sourceName.starts_with(basePrefix)) {
      const std::string_view suffix = std::string_view(sourceName).substr(basePrefix.size());
      allowed = !suffix.empty() && JournalRecoveryFiles::isUnreplayedJournalSuffix(suffix);
    }
    require(allowed);
    binding.sources.push_back(sourceName);
    if (detail::entryExists(fs, directory / sourceName)) binding.existingSources.push_back(sourceName);
  }
  std::sort(binding.existingSources.begin(), binding.existingSources.end());
  require(!binding.existingSources.empty() || allowMissingFiles);

  if (marker.abortedBytes && !marker.abortedBytes->empty()) {
    const std::filesystem::path abortedPath = abortedMarkerPath(marker.noteId, directory);
    if (detail::entryExists(fs, abortedPath)) {
      require(readBoundedFile(fs, abortedPath) == *marker.abortedBytes);
    } else {
      require(allowMissingFiles);
    }
    binding.abortedMarkerName = abortedPath.filename().string();
    binding.abortedBytes = marker.abortedBytes;
  }
  return binding;
}

}  // namespace ravo::JournalVariantRecovery
