#include "RavoNotesCore/Recovery/JournalQuarantine.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Journal/JournalCodec.h"
#include "RavoNotesCore/Journal/JournalRecords.h"
#include "RavoNotesCore/Recovery/JournalVariantRecovery.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/Clock.h"
#include "RavoNotesCore/Support/Random.h"
#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo {

std::string JournalQuarantineError::description() const {
  switch (kind) {
    case Kind::invalidPath:
      return "The journal files to set aside are not where or what they should be.";
    case Kind::changed:
      return "The journal files changed since they were inspected; nothing was set aside.";
    case Kind::io:
      return "The journal files could not be set aside because of a file system error.";
  }
  return "The journal files could not be set aside.";
}

namespace JournalQuarantine {
namespace {

using Kind = JournalQuarantineError::Kind;
using nlohmann::json;
using nlohmann::ordered_json;

[[noreturn]] void fail(Kind kind) {
  throw JournalQuarantineError(kind);
}

std::filesystem::path standardized(const std::filesystem::path& path) {
  std::filesystem::path normal = path.lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) {
    normal = normal.parent_path();
  }
  return normal;
}

std::filesystem::path journalFolderOf(const std::filesystem::path& root) {
  return root / "Journal";
}

std::optional<FileStatus> statusOrIO(FileSystem& fs, const std::filesystem::path& path) {
  try {
    return fs.status(path, /*follow=*/false);
  } catch (const std::system_error&) {
    fail(Kind::io);
  }
}

void requireDirectory(FileSystem& fs, const std::filesystem::path& path) {
  std::optional<FileStatus> status;
  try {
    status = fs.status(path, /*follow=*/false);
  } catch (const std::system_error&) {
    fail(Kind::invalidPath);
  }
  if (!status || !status->isDirectory()) fail(Kind::invalidPath);
}

void syncFolder(FileSystem& fs, const std::filesystem::path& path) {
  try {
    fs.syncFolder(path);
  } catch (const std::system_error&) {
    fail(Kind::io);
  }
}

void makePrivateFolder(FileSystem& fs, const std::filesystem::path& path) {
  try {
    fs.makeFolder(path, 0700);
  } catch (const std::system_error& error) {
    if (error.code() != std::errc::file_exists) fail(Kind::io);
  }
  requireDirectory(fs, path);
}

Identity identityOf(FileSystem& fs, const std::filesystem::path& path) {
  std::optional<Identity> identity;
  try {
    identity = JournalRecoveryFiles::regularFileIdentity(fs, path);
  } catch (const std::system_error&) {
    fail(Kind::invalidPath);
  }
  if (!identity) fail(Kind::invalidPath);
  return *identity;
}

// Reads a regular file of at most 64 MiB without following a link.
std::string boundedRead(FileSystem& fs, const std::filesystem::path& path) {
  JournalRecoveryFiles::FileData data = JournalRecoveryFiles::regularFileData(fs, path);
  if (!data.bytes) fail(Kind::invalidPath);
  return std::move(*data.bytes);
}

bool isDamagedMarker(FileSystem& fs, const std::filesystem::path& path) {
  const std::string bytes = boundedRead(fs, path);
  return RecoveryMarkers::isDamaged(bytes, path.filename().string());
}

// ---- Record JSON ----

ordered_json identityJSON(const Identity& identity) {
  ordered_json value;
  value["device"] = static_cast<std::uint64_t>(identity.device);
  value["inode"] = static_cast<std::uint64_t>(identity.inode);
  value["size"] = identity.size;
  value["seconds"] = identity.seconds;
  value["nanos"] = identity.nanos;
  return value;
}

[[noreturn]] void decodingFailure(DecodingError::Kind kind, const std::string& key) {
  throw DecodingError(kind, key, {key});
}

const json& member(const json& object, const char* key) {
  if (!object.is_object()) decodingFailure(DecodingError::Kind::typeMismatch, key);
  const auto found = object.find(key);
  if (found == object.end()) decodingFailure(DecodingError::Kind::keyNotFound, key);
  if (found->is_null()) decodingFailure(DecodingError::Kind::valueNotFound, key);
  return *found;
}

const json* optionalMember(const json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

template <class T>
T as(const json& value, const char* key) {
  if constexpr (std::is_same_v<T, std::string>) {
    if (!value.is_string()) decodingFailure(DecodingError::Kind::typeMismatch, key);
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!value.is_boolean()) decodingFailure(DecodingError::Kind::typeMismatch, key);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    if (!value.is_number_unsigned()) decodingFailure(DecodingError::Kind::typeMismatch, key);
  } else {
    if (!value.is_number_integer()) decodingFailure(DecodingError::Kind::typeMismatch, key);
  }
  return value.get<T>();
}

Identity decodeIdentity(const json& value) {
  return Identity{
      static_cast<std::int64_t>(as<std::uint64_t>(member(value, "device"), "device")),
      static_cast<std::int64_t>(as<std::uint64_t>(member(value, "inode"), "inode")),
      as<std::int64_t>(member(value, "size"), "size"),
      as<std::int64_t>(member(value, "seconds"), "seconds"),
      as<std::int64_t>(member(value, "nanos"), "nanos"),
  };
}

std::vector<std::string> stringArray(const json& value, const char* key) {
  if (!value.is_array()) decodingFailure(DecodingError::Kind::typeMismatch, key);
  std::vector<std::string> result;
  for (const json& element : value) result.push_back(as<std::string>(element, key));
  return result;
}

// ---- Record rules ----

bool isBoundMarkerName(std::string_view name) {
  return RecoveryMarkers::isRecoveryMarkerName(name) &&
         (name.starts_with(RecoveryMarkers::confirmPrefix) || name.starts_with(RecoveryMarkers::abortedPrefix));
}

void validateReceipt(const Receipt& receipt, bool variantExpected) {
  if (receipt.version != 1 || receipt.variant.has_value() != variantExpected || receipt.entries.empty()) {
    fail(Kind::invalidPath);
  }
  std::set<std::string> names;
  for (const Entry& entry : receipt.entries) {
    if (!names.insert(entry.name).second) fail(Kind::invalidPath);
    if (entry.boundMarker) {
      if (!variantExpected || entry.damagedMarker || !isBoundMarkerName(entry.name)) fail(Kind::invalidPath);
    } else if (entry.damagedMarker) {
      if (variantExpected || !RecoveryMarkers::isRecoveryMarkerName(entry.name)) fail(Kind::invalidPath);
    } else if (!isJournalFileName(entry.name)) {
      fail(Kind::invalidPath);
    }
  }
}

std::string folderName(const Clock& clock, RandomSource& random) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(clock.now());
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
  return std::string(stamp) + "-" + random.hex(4);
}

bool isUUIDText(std::string_view name) {
  if (name.size() != 36) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

bool isStampedFolderName(std::string_view name) {
  // \d{8}T\d{6}Z-[0-9a-f]{8}
  if (name.size() != 8 + 1 + 6 + 2 + 8) return false;
  auto digits = [&](std::size_t from, std::size_t count) {
    return std::all_of(name.begin() + from, name.begin() + from + count, [](char c) { return c >= '0' && c <= '9'; });
  };
  return digits(0, 8) && name[8] == 'T' && digits(9, 6) && name[15] == 'Z' && name[16] == '-' &&
         std::all_of(name.begin() + 17, name.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

Confirmation writeConfirmation(const Selection& selection, FileSystem& fs) {
  requireDirectory(fs, selection.root);
  const std::filesystem::path journal = journalFolderOf(selection.root);
  requireDirectory(fs, journal);
  for (const Entry& entry : selection.entries) {
    const std::filesystem::path path = journal / entry.name;
    if (identityOf(fs, path) != entry.identity) fail(Kind::changed);
    if (entry.damagedMarker) {
      if (!isDamagedMarker(fs, path)) fail(Kind::changed);
      if (identityOf(fs, path) != entry.identity) fail(Kind::changed);
    }
  }
  const std::filesystem::path recovery = selection.root / "Recovery";
  makePrivateFolder(fs, recovery);
  syncFolder(fs, selection.root);
  const std::filesystem::path quarantine = recovery / "Quarantine";
  makePrivateFolder(fs, quarantine);
  syncFolder(fs, recovery);
  const std::filesystem::path folder = quarantine / folderName(systemClock(), systemRandom());
  makePrivateFolder(fs, folder);

  const Receipt receipt{1, selection.entries, selection.variant};
  // Durable on return: written under a temporary name, synced, renamed and
  // the folder synced.
  fs.writeFileAtomically(folder / confirmationFileName, encodeReceipt(receipt), 0600);
  syncFolder(fs, folder);
  syncFolder(fs, quarantine);
  return Confirmation{selection.root, folder, std::nullopt};
}

std::optional<FileStatus> regularOrMissing(FileSystem& fs, const std::filesystem::path& path) {
  std::optional<FileStatus> status = statusOrIO(fs, path);
  if (status && !status->isRegular()) fail(Kind::invalidPath);
  return status;
}

void completeMove(const Confirmation& given, bool variantExpected, const AfterMove& afterMove, FileSystem& fs) {
  const Confirmation confirmation = confirmed(given.root, given.directory, fs);
  const std::filesystem::path recordPath = confirmation.directory / confirmationFileName;
  if (!regularOrMissing(fs, recordPath)) fail(Kind::invalidPath);
  const Receipt receipt = decodeReceipt(fs.readFile(recordPath));
  validateReceipt(receipt, variantExpected);

  const std::filesystem::path completed = confirmation.directory / completedFileName;
  if (regularOrMissing(fs, completed)) {
    if (fs.readFile(completed, completedContent.size() + 1) != completedContent) fail(Kind::changed);
    return;
  }

  const std::filesystem::path journal = journalFolderOf(confirmation.root);
  for (std::size_t index = 0; index < receipt.entries.size(); ++index) {
    const Entry& entry = receipt.entries[index];
    const std::filesystem::path source = journal / entry.name;
    const std::filesystem::path target = confirmation.directory / entry.name;
    const std::optional<FileStatus> sourceStatus = regularOrMissing(fs, source);
    const std::optional<FileStatus> targetStatus = regularOrMissing(fs, target);
    auto recorded = [&](const std::filesystem::path& path) {
      const std::optional<Identity> identity = JournalRecoveryFiles::regularFileIdentity(fs, path);
      return identity && *identity == entry.identity;
    };
    if (!sourceStatus && targetStatus && recorded(target)) continue;
    if (sourceStatus && targetStatus) {
      // One file under both names: a power loss struck after the quarantine
      // folder was synced and before the journal folder was. The quarantine's
      // name is the durable one; the journal folder's is dropped.
      if (!sourceStatus->sameFile(*targetStatus) || !recorded(target)) fail(Kind::changed);
      try {
        fs.unlink(source);
      } catch (const std::system_error&) {
        fail(Kind::io);
      }
      syncFolder(fs, journal);
      continue;
    }
    if (!sourceStatus || targetStatus || !recorded(source)) fail(Kind::changed);

    if (entry.damagedMarker) {
      if (!isDamagedMarker(fs, source) || !recorded(source)) fail(Kind::changed);
    }
    try {
      fs.renameExclusive(source, target);
    } catch (const std::system_error&) {
      fail(Kind::io);
    }
    // The quarantine folder first: a power loss between the two syncs leaves
    // the file under both names, never under neither.
    syncFolder(fs, confirmation.directory);
    syncFolder(fs, journal);
    if (afterMove) afterMove(index);
  }

  fs.writeFileAtomically(completed, completedContent, 0600);
  syncFolder(fs, confirmation.directory);
}

// ---- Variant fallback ----

bool isConfirmMarkerName(std::string_view name) {
  return name.starts_with(RecoveryMarkers::confirmPrefix) && RecoveryMarkers::isRecoveryMarkerName(name);
}

// Where an entry of a variant move is now: the journal folder or the
// quarantine folder, with its recorded identity. One file under both names
// (a power loss between the two folder syncs of a move) counts as moved, as
// the move itself treats it.
std::filesystem::path currentLocation(const Entry& entry, const std::filesystem::path& journal,
                                      const std::optional<std::filesystem::path>& quarantine, FileSystem& fs) {
  const std::optional<FileStatus> inJournal = regularOrMissing(fs, journal / entry.name);
  const std::optional<FileStatus> inQuarantine =
      quarantine ? regularOrMissing(fs, *quarantine / entry.name) : std::nullopt;
  auto recorded = [&](const std::filesystem::path& path) {
    const std::optional<Identity> identity = JournalRecoveryFiles::regularFileIdentity(fs, path);
    return identity && *identity == entry.identity;
  };
  if (inJournal && inQuarantine) {
    if (inJournal->sameFile(*inQuarantine) && recorded(*quarantine / entry.name)) return *quarantine / entry.name;
    fail(Kind::changed);
  }
  if (inJournal) {
    if (!recorded(journal / entry.name)) fail(Kind::changed);
    return journal / entry.name;
  }
  if (inQuarantine && recorded(*quarantine / entry.name)) return *quarantine / entry.name;
  fail(Kind::changed);
}

// The user's selection still matches the disk and the variant recovery's
// record. With a quarantine folder, files may already have moved there.
void verifyVariantBinding(const VariantBinding& binding, const std::vector<Entry>& entries,
                          const std::filesystem::path& root, Database& db,
                          const std::optional<std::filesystem::path>& quarantine, FileSystem& fs) {
  const std::filesystem::path journal = journalFolderOf(root);
  const std::set<std::string> distinct(binding.sources.begin(), binding.sources.end());
  const auto marker = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
    return entry.name == binding.markerName && entry.boundMarker;
  });
  if (!isConfirmMarkerName(binding.markerName) || binding.sources.empty() ||
      distinct.size() != binding.sources.size() || entries.empty() || marker == entries.end()) {
    fail(Kind::invalidPath);
  }
  std::vector<std::string> expected = binding.sources;
  if (binding.aborted) expected.push_back(*binding.aborted);
  expected.push_back(binding.markerName);
  std::vector<std::string> names;
  for (const Entry& entry : entries) names.push_back(entry.name);
  if (names != expected) fail(Kind::changed);
  for (const Entry& entry : entries) (void)currentLocation(entry, journal, quarantine, fs);

  const std::string bytes = boundedRead(fs, currentLocation(*marker, journal, quarantine, fs));
  const JournalVariantRecovery::QuarantineBinding reported = JournalVariantRecovery::quarantineBinding(
      bytes, binding.markerName, journal, db, /*allowMissingFiles=*/quarantine.has_value(), fs);
  if (reported.noteId != binding.sourceID || reported.hasSourceRevision != binding.movedAside ||
      reported.abortedMarkerName != binding.aborted) {
    fail(Kind::changed);
  }
  auto contains = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  for (const std::string& name : binding.sources) {
    if (!contains(reported.sources, name)) fail(Kind::changed);
  }
  for (const std::string& name : reported.existingSources) {
    if (!contains(binding.sources, name)) fail(Kind::changed);
  }
  if (binding.aborted) {
    const auto aborted = std::find_if(entries.begin(), entries.end(), [&](const Entry& entry) {
      return entry.name == *binding.aborted && entry.boundMarker;
    });
    if (aborted == entries.end() || !reported.abortedBytes ||
        boundedRead(fs, currentLocation(*aborted, journal, quarantine, fs)) != *reported.abortedBytes) {
      fail(Kind::changed);
    }
  }
}

enum class SessionRule { manual, automatic };

void resumeVariantMove(const Confirmation& given, const NoteStore& store, SessionRule rule, const AfterMove& afterMove,
                       FileSystem& fs) {
  const Confirmation confirmation = confirmed(given.root, given.directory, fs);
  if (confirmation.root != standardized(store.paths().root())) fail(Kind::invalidPath);
  const std::filesystem::path recordPath = confirmation.directory / confirmationFileName;
  const Identity first = identityOf(fs, recordPath);
  const std::string bytes = boundedRead(fs, recordPath);
  const Receipt receipt = decodeReceipt(bytes);
  validateReceipt(receipt, /*variantExpected=*/true);
  const std::filesystem::path journal = journalFolderOf(confirmation.root);

  store.write([&](Database& db) {
    const std::optional<Identity> again = JournalRecoveryFiles::regularFileIdentity(fs, recordPath);
    if (!again || *again != first || boundedRead(fs, recordPath) != bytes) fail(Kind::changed);
    validateReceipt(receipt, /*variantExpected=*/true);
    const VariantBinding& binding = *receipt.variant;
    verifyVariantBinding(binding, receipt.entries, confirmation.root, db, confirmation.directory, fs);
    if (rule == SessionRule::automatic) {
      if (NoteSessionRegistry::liveSessionIDs(journal).contains(binding.sourceID)) fail(Kind::changed);
    } else {
      if (!given.variantFence) fail(Kind::changed);
      NoteSessionRegistry::invalidateSessions(journal, {binding.sourceID}, *given.variantFence);
    }
    completeMove(confirmation, /*variantExpected=*/true, afterMove, fs);
  });
}

}  // namespace

std::string encodeReceipt(const Receipt& receipt) {
  ordered_json value;
  value["version"] = receipt.version;
  ordered_json entries = ordered_json::array();
  for (const Entry& entry : receipt.entries) {
    ordered_json item;
    item["name"] = entry.name;
    item["identity"] = identityJSON(entry.identity);
    if (entry.damagedMarker) item["damagedMarker"] = true;
    if (entry.boundMarker) item["boundMarker"] = true;
    entries.push_back(std::move(item));
  }
  value["entries"] = std::move(entries);
  if (receipt.variant) {
    const VariantBinding& binding = *receipt.variant;
    ordered_json variant;
    variant["sourceID"] = binding.sourceID;
    variant["markerName"] = binding.markerName;
    variant["movedAside"] = binding.movedAside;
    variant["sources"] = binding.sources;
    if (binding.aborted) variant["aborted"] = *binding.aborted;
    value["variant"] = std::move(variant);
  }
  return value.dump();
}

Receipt decodeReceipt(std::string_view text) {
  const json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) throw DecodingError(DecodingError::Kind::dataCorrupted, "The data is not valid JSON.");
  Receipt receipt;
  receipt.version = as<std::int64_t>(member(value, "version"), "version");
  const json& entries = member(value, "entries");
  if (!entries.is_array()) decodingFailure(DecodingError::Kind::typeMismatch, "entries");
  for (const json& item : entries) {
    Entry entry;
    entry.name = as<std::string>(member(item, "name"), "name");
    entry.identity = decodeIdentity(member(item, "identity"));
    if (const json* flag = optionalMember(item, "damagedMarker"))
      entry.damagedMarker = as<bool>(*flag, "damagedMarker");
    if (const json* flag = optionalMember(item, "boundMarker")) entry.boundMarker = as<bool>(*flag, "boundMarker");
    receipt.entries.push_back(std::move(entry));
  }
  if (const json* variant = optionalMember(value, "variant")) {
    VariantBinding binding;
    binding.sourceID = as<std::string>(member(*variant, "sourceID"), "sourceID");
    binding.markerName = as<std::string>(member(*variant, "markerName"), "markerName");
    binding.movedAside = as<bool>(member(*variant, "movedAside"), "movedAside");
    binding.sources = stringArray(member(*variant, "sources"), "sources");
    if (const json* aborted = optionalMember(*variant, "aborted"))
      binding.aborted = as<std::string>(*aborted, "aborted");
    receipt.variant = std::move(binding);
  }
  return receipt;
}

bool isJournalFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos &&
         !name.starts_with('.') &&
         (name.find(".jsonl") != std::string_view::npos || name.find(".base") != std::string_view::npos);
}

std::filesystem::path quarantineRoot(const std::filesystem::path& libraryRoot) {
  return standardized(libraryRoot) / "Recovery" / "Quarantine";
}

Selection inspect(const std::filesystem::path& libraryRoot, const std::vector<std::string>& fileNames, FileSystem& fs) {
  Selection selection;
  selection.root = standardized(libraryRoot);
  requireDirectory(fs, selection.root);
  const std::filesystem::path journal = journalFolderOf(selection.root);
  requireDirectory(fs, journal);
  const std::set<std::string> distinct(fileNames.begin(), fileNames.end());
  if (fileNames.empty() || distinct.size() != fileNames.size()) fail(Kind::invalidPath);
  for (const std::string& name : fileNames) {
    if (!isJournalFileName(name)) fail(Kind::invalidPath);
    selection.entries.push_back(Entry{name, identityOf(fs, journal / name), false, false});
  }
  return selection;
}

Selection inspectDamagedMarker(const std::filesystem::path& libraryRoot, const std::string& fileName, FileSystem& fs) {
  Selection selection;
  selection.root = standardized(libraryRoot);
  requireDirectory(fs, selection.root);
  const std::filesystem::path journal = journalFolderOf(selection.root);
  requireDirectory(fs, journal);
  if (!RecoveryMarkers::isRecoveryMarkerName(fileName)) fail(Kind::invalidPath);
  const Identity first = identityOf(fs, journal / fileName);
  if (!isDamagedMarker(fs, journal / fileName)) fail(Kind::invalidPath);
  const std::optional<Identity> again = JournalRecoveryFiles::regularFileIdentity(fs, journal / fileName);
  if (!again || *again != first) fail(Kind::changed);
  selection.entries.push_back(Entry{fileName, first, true, false});
  return selection;
}

Selection inspectVariantFallback(const NoteStore& store, const std::string& markerName, FileSystem& fs) {
  const std::filesystem::path root = standardized(store.paths().root());
  const std::filesystem::path journal = standardized(store.paths().journal());
  if (journal != journalFolderOf(root) || !isConfirmMarkerName(markerName)) fail(Kind::invalidPath);
  const Identity first = identityOf(fs, journal / markerName);
  const std::string bytes = boundedRead(fs, journal / markerName);
  const JournalVariantRecovery::QuarantineBinding reported = store.db().pool()->read([&](Database& db) {
    return JournalVariantRecovery::quarantineBinding(bytes, markerName, journal, db, /*allowMissingFiles=*/false, fs);
  });
  const std::optional<Identity> again = JournalRecoveryFiles::regularFileIdentity(fs, journal / markerName);
  if (!again || *again != first) fail(Kind::changed);

  // Sources that are all sound bases are the variant recovery's to rebuild
  // from, not the quarantine's.
  const std::vector<std::string>& sources = reported.existingSources;
  if (sources.empty()) fail(Kind::invalidPath);
  if (sources.size() <= 4) {
    bool allBases = true;
    for (const std::string& name : sources) {
      const std::string content = boundedRead(fs, journal / name);
      if (content.starts_with(JournalCodec::basePrefix)) {
        throw JournalProtectionError(JournalProtectionError::Kind::keyRequired);
      }
      try {
        (void)JournalRecords::decodeBase(content);
      } catch (const Error&) {
        allBases = false;
      }
    }
    if (allBases) fail(Kind::invalidPath);
  }

  Selection selection;
  selection.root = root;
  selection.variant =
      VariantBinding{reported.noteId, markerName, reported.hasSourceRevision, sources, reported.abortedMarkerName};
  for (const std::string& name : sources) {
    selection.entries.push_back(Entry{name, identityOf(fs, journal / name), false, false});
  }
  if (reported.abortedMarkerName) {
    selection.entries.push_back(
        Entry{*reported.abortedMarkerName, identityOf(fs, journal / *reported.abortedMarkerName), false, true});
  }
  selection.entries.push_back(Entry{markerName, first, false, true});
  selection.variantFence = NoteSessionRegistry::captureFence(journal, {reported.noteId});
  return selection;
}

Confirmation confirmVariantFallback(const Selection& selection, const NoteStore& store, FileSystem& fs) {
  if (!selection.variant || !selection.variantFence || selection.root != standardized(store.paths().root())) {
    fail(Kind::invalidPath);
  }
  const std::filesystem::path journal = journalFolderOf(selection.root);
  return store.write([&](Database& db) {
    verifyVariantBinding(*selection.variant, selection.entries, selection.root, db, std::nullopt, fs);
    const NoteSessionFence fresh = NoteSessionRegistry::captureFence(journal, {selection.variant->sourceID});
    if (fresh != *selection.variantFence) fail(Kind::changed);
    Confirmation confirmation = writeConfirmation(selection, fs);
    confirmation.variantFence = selection.variantFence;
    return confirmation;
  });
}

void resumeVariantFallback(const Confirmation& confirmation, const NoteStore& store, FileSystem& fs,
                           const AfterMove& afterMove) {
  resumeVariantMove(confirmation, store, SessionRule::manual, afterMove, fs);
}

void resumeVariantFallbackAutomatically(const Confirmation& confirmation, const NoteStore& store, FileSystem& fs,
                                        const AfterMove& afterMove) {
  resumeVariantMove(confirmation, store, SessionRule::automatic, afterMove, fs);
}

Selection inspectMarker(const NoteStore& store, const std::string& markerName, FileSystem& fs) {
  if (markerName.starts_with(RecoveryMarkers::confirmPrefix)) {
    try {
      return inspectVariantFallback(store, markerName, fs);
    } catch (const std::exception&) {
      // Not a fallback: judged as a damaged marker below.
    }
  }
  Selection marker = inspectDamagedMarker(store.paths().root(), markerName, fs);
  if (!markerName.starts_with(RecoveryMarkers::abortedPrefix)) return marker;

  const std::string hash = markerName.substr(RecoveryMarkers::abortedPrefix.size(),
                                             markerName.size() - RecoveryMarkers::abortedPrefix.size() - 5);
  const std::filesystem::path journal = journalFolderOf(marker.root);
  std::vector<std::string> names = fs.list(journal);
  std::sort(names.begin(), names.end());
  Selection selection;
  selection.root = marker.root;
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (!isJournalFileName(name)) continue;
    std::size_t at = name.find(".jsonl");
    if (at == std::string::npos) at = name.find(".base");
    const std::string id = name.substr(0, at);
    if (crypto::sha256Hex(id) != hash) continue;
    selection.abortedNoteIDs.insert(id);
    kept.push_back(name);
  }
  const std::set<std::string> live = NoteSessionRegistry::liveSessionIDs(journal);
  for (const std::string& id : selection.abortedNoteIDs) {
    if (live.contains(id)) fail(Kind::changed);
  }
  for (const std::string& name : kept) {
    selection.entries.push_back(Entry{name, identityOf(fs, journal / name), false, false});
  }
  selection.entries.push_back(marker.entries.front());
  return selection;
}

Confirmation confirm(const Selection& selection, FileSystem& fs) {
  if (selection.variant) fail(Kind::invalidPath);
  return writeConfirmation(selection, fs);
}

std::filesystem::path moveAfterConfirmation(const Selection& selection, const NoteStore& store, FileSystem& fs) {
  if (selection.variant) {
    const Confirmation confirmation = confirmVariantFallback(selection, store, fs);
    resumeVariantFallback(confirmation, store, fs);
    return confirmation.directory;
  }
  const std::set<std::string> live =
      NoteSessionRegistry::liveSessionIDs(journalFolderOf(standardized(store.paths().root())));
  for (const std::string& id : selection.abortedNoteIDs) {
    if (live.contains(id)) fail(Kind::changed);
  }
  const Confirmation confirmation = writeConfirmation(selection, fs);
  completeMove(confirmation, /*variantExpected=*/false, {}, fs);
  return confirmation.directory;
}

Confirmation confirmed(const std::filesystem::path& libraryRoot, const std::filesystem::path& directory,
                       FileSystem& fs) {
  const std::filesystem::path root = standardized(libraryRoot);
  const std::filesystem::path folder = standardized(directory);
  if (folder.parent_path() != quarantineRoot(root)) fail(Kind::invalidPath);
  const std::string name = folder.filename().string();
  if (!isUUIDText(name) && !isStampedFolderName(name)) fail(Kind::invalidPath);
  for (const std::filesystem::path& path :
       {root, journalFolderOf(root), root / "Recovery", quarantineRoot(root), folder}) {
    requireDirectory(fs, path);
  }
  return Confirmation{root, folder, std::nullopt};
}

void resume(const Confirmation& confirmation, FileSystem& fs, const AfterMove& afterMove) {
  completeMove(confirmation, /*variantExpected=*/false, afterMove, fs);
}

void resumeConfirmed(const Confirmation& confirmation, const NoteStore& store, FileSystem& fs,
                     const AfterMove& afterMove) {
  const Receipt receipt = decodeReceipt(fs.readFile(standardized(confirmation.directory) / confirmationFileName));
  if (receipt.variant) {
    resumeVariantFallbackAutomatically(confirmation, store, fs, afterMove);
    return;
  }
  if (standardized(confirmation.root) != standardized(store.paths().root())) fail(Kind::invalidPath);
  completeMove(confirmation, /*variantExpected=*/false, afterMove, fs);
}

std::optional<std::string> resumeUnfinishedMoves(const NoteStore& store, FileSystem& fs) {
  const std::filesystem::path root = standardized(store.paths().root());
  const std::filesystem::path folder = quarantineRoot(root);
  std::vector<std::string> names;
  try {
    if (!fs.status(folder)) return std::nullopt;
    names = fs.list(folder);
  } catch (const std::system_error& error) {
    return std::string(error.what());
  }
  std::sort(names.begin(), names.end());
  std::optional<std::string> firstFailure;
  for (const std::string& name : names) {
    try {
      const std::filesystem::path directory = folder / name;
      if (!fs.status(directory / confirmationFileName) || fs.status(directory / completedFileName)) continue;
      resumeConfirmed(confirmed(root, directory, fs), store, fs);
    } catch (const Error& error) {
      if (!firstFailure) firstFailure = error.description();
    } catch (const std::exception& error) {
      if (!firstFailure) firstFailure = error.what();
    }
  }
  return firstFailure;
}

std::string confirmationMessage(std::string_view base, bool includesUnavailableKeyFiles) {
  std::string message(base);
  if (includesUnavailableKeyFiles) {
    message +=
        " These files stay encrypted. If the notes key arrives later, Ravo Notes cannot recover them automatically. "
        "If another device still has your notes password, keep waiting.";
  }
  return message;
}

}  // namespace JournalQuarantine
}  // namespace ravo
