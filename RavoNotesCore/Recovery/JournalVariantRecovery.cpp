// Records, file steps, the pairing of one note's journals and the saving of
// its variant notes.
#include "RavoNotesCore/Recovery/JournalVariantRecovery.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <system_error>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Journal/EditJournal.h"
#include "RavoNotesCore/Journal/JournalCodec.h"
#include "RavoNotesCore/Journal/JournalRecords.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/LockedNotes/LockedNoteRows.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Recovery/internal/VariantFiles.h"
#include "RavoNotesCore/Store/JournalRecoveryGeneration.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Store/RecoveryNotes.h"
#include "RavoNotesCore/Support/Base64.h"
#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo::JournalVariantRecovery {
namespace detail {

namespace {
// Frozen: digests recorded by one launch are checked by the next. 19 ASCII
// characters, used for nothing else.
constexpr std::string_view digestLabel = "ravo.variant-src.v1";
static_assert(digestLabel.size() == 19);
}  // namespace

void fail(Failure::Kind kind) {
  throw Failure(kind);
}

std::vector<std::uint8_t> sourceDigest(std::string_view bytes, std::string_view noteId, const SymmetricKey* key) {
  const auto digest = JournalRecoveryFiles::journalFileDigest(bytes, noteId, digestLabel, key);
  return {digest.begin(), digest.end()};
}

bool entryExists(FileSystem& fs, const std::filesystem::path& path) {
  try {
    return fs.status(path, /*follow=*/false).has_value();
  } catch (const std::system_error&) {
    fail(Failure::Kind::unavailable);
  }
}

void flushFolder(FileSystem& fs, const std::filesystem::path& folder) {
  try {
    fs.syncFolder(folder);
  } catch (const std::system_error&) {
    fail(Failure::Kind::unavailable);
  }
}

void writeMarkerDurably(FileSystem& fs, const std::filesystem::path& path, std::string_view bytes) {
  // Written under a temporary name, synced and renamed; the folder sync that
  // makes the rename durable is checked here.
  fs.writeFileAtomically(path, bytes, 0600);
  flushFolder(fs, path.parent_path());
}

void removeMarker(FileSystem& fs, const std::filesystem::path& path) {
  fs.unlink(path);
  flushFolder(fs, path.parent_path());
}

bool isSetAsideName(std::string_view name, std::string_view noteId) {
  if (!name.starts_with(noteId)) return false;
  std::string_view rest = name.substr(noteId.size());
  for (std::string_view kind : {std::string_view(".jsonl"), std::string_view(".base")}) {
    if (rest.starts_with(kind)) {
      const std::string_view suffix = rest.substr(kind.size());
      return !suffix.empty() && JournalRecoveryFiles::isUnreplayedJournalSuffix(suffix);
    }
  }
  return false;
}

}  // namespace detail

using detail::fail;
using Kind = Failure::Kind;
using nlohmann::json;

namespace {

// ---- JSON ----

std::string bytesText(std::string_view bytes) {
  return base64::encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string bytesText(const std::vector<std::uint8_t>& bytes) {
  return base64::encode(bytes);
}

[[noreturn]] void decodingFailure(DecodingError::Kind kind, const std::string& key) {
  throw DecodingError(kind, key, {key});
}

const json& member(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) decodingFailure(DecodingError::Kind::keyNotFound, key);
  if (found->is_null()) decodingFailure(DecodingError::Kind::valueNotFound, key);
  return *found;
}

const json* optionalMember(const json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string textOf(const json& value, const char* key) {
  if (!value.is_string()) decodingFailure(DecodingError::Kind::typeMismatch, key);
  return value.get<std::string>();
}

std::vector<std::uint8_t> bytesOf(const json& value, const char* key) {
  std::optional<std::vector<std::uint8_t>> bytes = base64::decodeStrict(textOf(value, key));
  if (!bytes) throw DecodingError(DecodingError::Kind::dataCorrupted, "Invalid Base64 in " + std::string(key), {key});
  return std::move(*bytes);
}

std::string byteStringOf(const json& value, const char* key) {
  const std::vector<std::uint8_t> bytes = bytesOf(value, key);
  return std::string(bytes.begin(), bytes.end());
}

std::int64_t integerOf(const json& value, const char* key) {
  if (!value.is_number_integer()) decodingFailure(DecodingError::Kind::typeMismatch, key);
  return value.get<std::int64_t>();
}

std::vector<std::string> textsOf(const json& value, const char* key) {
  if (!value.is_array()) decodingFailure(DecodingError::Kind::typeMismatch, key);
  std::vector<std::string> texts;
  for (const json& element : value) texts.push_back(textOf(element, key));
  return texts;
}

json objectOf(std::string_view bytes) {
  json value = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) throw DecodingError(DecodingError::Kind::dataCorrupted, "The data is not valid JSON.");
  if (!value.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "Expected an object.");
  return value;
}

json sourcesJSON(const std::vector<Source>& sources) {
  json array = json::array();
  for (const Source& source : sources) array.push_back(json{{"name", source.name}, {"hash", bytesText(source.hash)}});
  return array;
}

std::vector<Source> sourcesOf(const json& value) {
  if (!value.is_array()) decodingFailure(DecodingError::Kind::typeMismatch, "sources");
  std::vector<Source> sources;
  for (const json& item : value) {
    if (!item.is_object()) decodingFailure(DecodingError::Kind::typeMismatch, "sources");
    sources.push_back(Source{textOf(member(item, "name"), "name"), bytesOf(member(item, "hash"), "hash")});
  }
  return sources;
}

// ---- Pairing ----

struct Pair {
  std::string journal;  // empty for a base alone
  std::string base;
  std::string text;
};

constexpr std::size_t maximumPairs = 4;

void addPair(std::vector<Pair>& pairs, Pair pair) {
  if (pairs.size() == maximumPairs) fail(Kind::tooMany);
  pairs.push_back(std::move(pair));
}

// name = note id + kind + an accepted suffix (a non-empty one when moved aside).
std::optional<std::string> candidateSuffix(std::string_view name, std::string_view noteId, std::string_view kind,
                                           bool movedAside) {
  const std::string prefix = std::string(noteId) + std::string(kind);
  if (!name.starts_with(prefix)) return std::nullopt;
  const std::string_view suffix = name.substr(prefix.size());
  if (!JournalRecoveryFiles::isUnreplayedJournalSuffix(suffix)) return std::nullopt;
  if (movedAside && suffix.empty()) return std::nullopt;
  return std::string(suffix);
}

// Runs `open` on a sealed file; the journal's own errors mean the sealed
// files cannot be told apart.
template <class Open>
auto openSealed(Open&& open, bool baseOnly) {
  try {
    return open();
  } catch (const JournalProtectionError&) {
    fail(Kind::sealedAmbiguous);
  } catch (const JournalError&) {
    fail(Kind::sealedAmbiguous);
  } catch (const DecodingError&) {
    if (baseOnly) fail(Kind::sealedAmbiguous);
    throw;
  }
}

std::shared_ptr<const SymmetricKey> requireKey(const LockedNoteAccess* access, const std::filesystem::path& journal) {
  if (!access) fail(Kind::requiresKey);
  access->withJournalKey(journal);
  return std::make_shared<const SymmetricKey>(access->journalKey());
}

// The text of a sealed base alone.
Pair sealedBasePair(const std::filesystem::path& journal, std::string_view noteId, const std::string& base,
                    std::string_view suffix, const LockedNoteAccess* access, FileSystem& fs) {
  const std::shared_ptr<const SymmetricKey> key = requireKey(access, journal);
  return openSealed(
      [&] {
        auto opened = EditJournal::openForRecovery(journal, std::string(noteId), suffix, key, /*baseOnly=*/true,
                                                   std::nullopt, &fs);
        const std::optional<JournalBase> record = opened->base();
        if (!record) fail(Kind::noPairs);
        return Pair{"", base, record->baseText};
      },
      /*baseOnly=*/true);
}

// ---- Saving ----

struct SaveInput {
  std::string noteId;
  detail::Mode mode = detail::Mode::plain;
  std::optional<std::string> abortedBytes;
  std::filesystem::path directory;
  std::vector<std::string> sourceNames;
  std::map<std::string, std::string> contents;
  std::string stateKey;
  const detail::Pending* pending = nullptr;
  std::size_t baseCandidates = 0;
  std::vector<Pair> pairs;
};

std::string variantText(std::size_t index, std::size_t count, std::string_view text) {
  return "# Recovered edits, variant " + std::to_string(index + 1) + " of " + std::to_string(count) +
         "\n\nThe original file pairing is uncertain.\n\n" + std::string(text);
}

std::string variantSeed(std::string_view noteId, std::int64_t generation, const Pair& pair) {
  std::string seed(noteId);
  seed += std::string("\0variant\0", 9);
  seed += std::to_string(generation);
  seed.push_back('\0');
  seed += pair.journal;
  seed.push_back('\0');
  seed += pair.base;
  return seed;
}

bool isLiveVariant(std::string_view id, Database& db) {
  const std::optional<Note> note = NoteStore::fetchNote(db, id);
  return note && !note->deletedAt;
}

// A stored variant as the result shows it: a locked one with its text.
Note shownNote(Note note, const SymmetricKey* key) {
  if (note.isLocked && key) note.text = LockedNoteAccess::openPayload(note, *key).text;
  return note;
}

void checkPending(const SaveInput& in, const std::optional<Note>& source, const std::vector<Source>& computed,
                  const std::optional<State>& stored, const std::optional<std::string>& storedBytes,
                  const SymmetricKey* key, Database& db, FileSystem& fs) {
  const Marker& marker = in.pending->marker;
  const State markerState = decodeState(marker.stateBytes);
  const bool missing = std::any_of(markerState.ids.begin(), markerState.ids.end(),
                                   [&](const std::string& id) { return !NoteStore::fetchNote(db, id); });
  auto require = [](bool condition) {
    if (!condition) fail(Kind::changed);
  };
  require(marker.noteId == in.noteId);
  const std::optional<std::int64_t> sourceRevision = source ? std::optional(source->revision) : std::nullopt;
  switch (in.mode) {
    case detail::Mode::plain:
      require(!marker.sourceRevision);
      break;
    case detail::Mode::movedAside:
      require(marker.sourceRevision == sourceRevision && marker.abortedBytes && marker.abortedBytes->empty());
      break;
    case detail::Mode::aborted:
      require(marker.sourceRevision == sourceRevision && marker.abortedBytes == in.abortedBytes);
      break;
  }
  require(marker.stateKey == in.stateKey && markerState.ids == marker.ids && markerState.sources == marker.sources);
  // Only a recovery of bases alone, every base used, can continue a
  // confirmed retirement.
  require(!in.sourceNames.empty() && in.sourceNames.size() == in.baseCandidates);
  require(readBoundedFile(fs, confirmationMarkerPath(marker.noteId, in.directory)) == in.pending->bytes);
  require(sourcesContained(computed, markerState.sources));
  require((key != nullptr) == marker.isProtected);
  require(stored.has_value());
  const bool sameRecord = stored->generation == markerState.generation && storedBytes == marker.stateBytes && missing;
  const bool rebuiltOnce = markerState.generation < std::numeric_limits<std::int64_t>::max() &&
                           stored->generation == markerState.generation + 1 && stored->sources == computed;
  require(sameRecord || rebuiltOnce);
}

Result saveVariants(const SymmetricKey* key, Database& db, const SaveInput& in, FileSystem& fs) {
  const std::optional<Note> source = NoteStore::fetchNote(db, in.noteId);
  if ((in.mode == detail::Mode::plain) == source.has_value()) fail(Kind::changed);
  if (in.mode == detail::Mode::aborted) {
    if (readBoundedFile(fs, abortedMarkerPath(in.noteId, in.directory)) != in.abortedBytes) fail(Kind::changed);
  }
  // A library that has, or is about to get, a notes password must not
  // receive variant notes in the clear.
  if (!key && !RecoveryNotes::plainRecoveryAllowed(db)) fail(Kind::requiresKey);

  for (const std::string& name : in.sourceNames) {
    const auto found = in.contents.find(name);
    if (found == in.contents.end() || readBoundedFile(fs, in.directory / name) != found->second) fail(Kind::changed);
  }
  std::vector<Source> computed;
  for (const std::string& name : in.sourceNames) {
    computed.push_back(Source{name, detail::sourceDigest(in.contents.at(name), in.noteId, key)});
  }

  std::optional<State> stored;
  std::optional<std::string> storedBytes =
      db.fetchValue<std::string>("SELECT value FROM setting WHERE key=?", {in.stateKey});
  if (storedBytes) stored = decodeState(*storedBytes);

  if (in.pending) checkPending(in, source, computed, stored, storedBytes, key, db, fs);

  Result result;
  Marker& marker = result.retirement.marker;
  marker.noteId = in.noteId;
  marker.stateKey = in.stateKey;
  marker.sources = computed;
  marker.isProtected = key != nullptr;
  if (in.mode != detail::Mode::plain) marker.sourceRevision = source->revision;
  marker.abortedBytes = in.abortedBytes;
  result.retirement.directory = in.directory;

  std::int64_t generation = 0;
  if (stored) {
    const bool reusable = stored->sources == computed && stored->ids.size() == in.pairs.size() &&
                          std::all_of(stored->ids.begin(), stored->ids.end(),
                                      [&](const std::string& id) { return isLiveVariant(id, db); });
    if (reusable) {
      for (const std::string& id : stored->ids) result.notes.push_back(shownNote(*NoteStore::fetchNote(db, id), key));
      marker.ids = stored->ids;
      marker.stateBytes = *storedBytes;
      return result;
    }
    if (stored->generation == std::numeric_limits<std::int64_t>::max()) fail(Kind::changed);
    generation = stored->generation + 1;
  }

  const Date now = db.clock().now();
  for (std::size_t i = 0; i < in.pairs.size(); ++i) {
    const std::string text = variantText(i, in.pairs.size(), in.pairs[i].text);
    const std::string id =
        JournalRecoveryGeneration::recoveryID(variantSeed(in.noteId, generation, in.pairs[i]), generation, text, key);
    if (NoteStore::fetchNote(db, id)) fail(Kind::changed);
    result.notes.push_back(key ? insertLockedNote(id, text, *key, db)
                               : NoteStore::insertNote(db, id, text, now, std::nullopt));
    marker.ids.push_back(id);
  }
  marker.stateBytes = encodeState(State{generation, computed, marker.ids});
  db.execute("INSERT INTO setting(key,value) VALUES(?,?) ON CONFLICT(key) DO UPDATE SET value=excluded.value",
             {in.stateKey, marker.stateBytes});
  return result;
}

}  // namespace

// ---- Names and records ----

std::vector<std::string> Result::sourceNames() const {
  std::vector<std::string> names;
  for (const Source& source : retirement.marker.sources) names.push_back(source.name);
  return names;
}

std::string stateKey(std::string_view noteId) {
  return "journal.variants." + crypto::sha256Hex(noteId);
}

std::filesystem::path confirmationMarkerPath(std::string_view noteId, const std::filesystem::path& directory) {
  return directory / RecoveryMarkers::confirmName(noteId);
}

std::filesystem::path abortedMarkerPath(std::string_view noteId, const std::filesystem::path& directory) {
  return directory / RecoveryMarkers::abortedName(noteId);
}

bool isValidNoteId(std::string_view noteId) {
  return !noteId.empty() && noteId.find_first_of("/\\") == std::string_view::npos && !noteId.starts_with('.');
}

std::string encodeState(const State& state) {
  return json{{"generation", state.generation}, {"sources", sourcesJSON(state.sources)}, {"ids", state.ids}}.dump();
}

std::string encodeMarker(const Marker& marker) {
  json value{{"noteId", marker.noteId},
             {"stateKey", marker.stateKey},
             {"stateBytes", bytesText(marker.stateBytes)},
             {"sources", sourcesJSON(marker.sources)},
             {"ids", marker.ids},
             {"protected", marker.isProtected}};
  if (marker.sourceRevision) value["sourceRevision"] = *marker.sourceRevision;
  if (marker.abortedBytes) value["abortedBytes"] = bytesText(*marker.abortedBytes);
  return value.dump();
}

std::string encodeAborted(const Aborted& aborted) {
  return json{{"noteId", aborted.noteId}, {"files", aborted.files}}.dump();
}

State decodeState(std::string_view bytes) {
  const json value = objectOf(bytes);
  return State{integerOf(member(value, "generation"), "generation"), sourcesOf(member(value, "sources")),
               textsOf(member(value, "ids"), "ids")};
}

Marker decodeMarker(std::string_view bytes) {
  const json value = objectOf(bytes);
  Marker marker;
  marker.noteId = textOf(member(value, "noteId"), "noteId");
  marker.stateKey = textOf(member(value, "stateKey"), "stateKey");
  marker.stateBytes = byteStringOf(member(value, "stateBytes"), "stateBytes");
  marker.sources = sourcesOf(member(value, "sources"));
  marker.ids = textsOf(member(value, "ids"), "ids");
  const json& isProtected = member(value, "protected");
  if (!isProtected.is_boolean()) decodingFailure(DecodingError::Kind::typeMismatch, "protected");
  marker.isProtected = isProtected.get<bool>();
  if (const json* revision = optionalMember(value, "sourceRevision")) {
    marker.sourceRevision = integerOf(*revision, "sourceRevision");
  }
  if (const json* aborted = optionalMember(value, "abortedBytes")) {
    marker.abortedBytes = byteStringOf(*aborted, "abortedBytes");
  }
  return marker;
}

Aborted decodeAborted(std::string_view bytes) {
  const json value = objectOf(bytes);
  return Aborted{textOf(member(value, "noteId"), "noteId"), textsOf(member(value, "files"), "files")};
}

std::string readBoundedFile(FileSystem& fs, const std::filesystem::path& path) {
  JournalRecoveryFiles::FileData data = JournalRecoveryFiles::regularFileData(fs, path);
  if (!data.bytes) fail(Kind::unavailable);
  return std::move(*data.bytes);
}

void verifyRecordedState(const Marker& marker, Database& db) {
  const State state = decodeState(marker.stateBytes);
  auto require = [](bool condition) {
    if (!condition) fail(Kind::changed);
  };
  require(!marker.noteId.empty() && marker.noteId.find_first_of("/\\") == std::string::npos);
  require(!marker.ids.empty() && marker.ids.size() <= maximumPairs && !marker.sources.empty());
  require(marker.stateKey == stateKey(marker.noteId));
  require(state.ids == marker.ids && state.sources == marker.sources);
  std::set<std::string> names;
  for (const Source& source : marker.sources) require(names.insert(source.name).second);
  const std::optional<std::string> row =
      db.fetchValue<std::string>("SELECT value FROM setting WHERE key=?", {marker.stateKey});
  require(row == marker.stateBytes);
  for (const std::string& id : marker.ids) require(isLiveVariant(id, db));
}

bool sourcesContained(const std::vector<Source>& a, const std::vector<Source>& b) {
  return std::all_of(a.begin(), a.end(),
                     [&](const Source& source) { return std::find(b.begin(), b.end(), source) != b.end(); });
}

std::vector<std::string> abortedSourceFiles(std::string_view noteId, const NoteStore& store, FileSystem& fs) {
  const std::filesystem::path directory = store.paths().journal();
  const std::filesystem::path path = abortedMarkerPath(noteId, directory);
  if (!detail::entryExists(fs, path)) return {};
  const Aborted aborted = decodeAborted(readBoundedFile(fs, path));
  if (aborted.noteId != noteId) fail(Kind::changed);
  const std::string prefix = std::string(noteId) + ".";
  for (const std::string& name : aborted.files) {
    if (!name.starts_with(prefix) || name.find_first_of("/\\") != std::string::npos) fail(Kind::changed);
  }
  std::vector<std::string> present;
  for (const std::string& name : aborted.files) {
    if (detail::entryExists(fs, directory / name)) present.push_back(name);
  }
  return present;
}

void clearResolvedAbortedSourceFiles(std::string_view noteId, const NoteStore& store, FileSystem& fs) {
  if (!abortedSourceFiles(noteId, store, fs).empty()) fail(Kind::changed);
  const std::filesystem::path path = abortedMarkerPath(noteId, store.paths().journal());
  if (!detail::entryExists(fs, path)) return;
  detail::removeMarker(fs, path);
}

// ---- Recovery of one note ----

Result detail::recoverVariants(std::string_view noteId, const NoteStore& store, const LockedNoteAccess* access,
                               Mode mode, const Pending* pending, FileSystem& fs) {
  if (!isValidNoteId(noteId)) fail(Kind::unavailable);
  const std::filesystem::path journal = store.paths().journal();
  const bool movedAside = mode == Mode::movedAside;

  SaveInput in;
  in.noteId = noteId;
  in.mode = mode;
  in.directory = journal;
  in.pending = pending;
  in.stateKey = stateKey(noteId);
  if (mode == Mode::aborted) in.abortedBytes = readBoundedFile(fs, abortedMarkerPath(noteId, journal));
  if (mode == Mode::movedAside) in.abortedBytes = std::string();

  std::vector<std::string> names;
  if (pending) {
    for (const Source& source : pending->marker.sources) {
      if (entryExists(fs, journal / source.name)) names.push_back(source.name);
    }
  } else if (mode == Mode::aborted) {
    names = abortedSourceFiles(noteId, store, fs);
  } else {
    names = fs.list(journal);
  }
  std::sort(names.begin(), names.end());

  struct Candidate {
    std::string name;
    std::string suffix;
  };
  std::vector<Candidate> journals;
  std::vector<Candidate> bases;
  for (const std::string& name : names) {
    if (auto suffix = candidateSuffix(name, noteId, ".jsonl", movedAside)) journals.push_back({name, *suffix});
  }
  for (const std::string& name : names) {
    if (auto suffix = candidateSuffix(name, noteId, ".base", movedAside)) bases.push_back({name, *suffix});
  }
  for (const auto* list : {&journals, &bases}) {
    for (const Candidate& candidate : *list)
      in.contents[candidate.name] = readBoundedFile(fs, journal / candidate.name);
  }
  in.baseCandidates = bases.size();
  auto sealedBase = [&](const Candidate& base) { return in.contents[base.name].starts_with(JournalCodec::basePrefix); };

  std::vector<Pair>& pairs = in.pairs;
  if ((mode != Mode::plain || pending) && journals.empty()) {
    if (pending && bases.size() > maximumPairs) fail(Kind::tooMany);
    for (const Candidate& base : bases) {
      if (sealedBase(base)) {
        if (pending) addPair(pairs, sealedBasePair(journal, noteId, base.name, base.suffix, access, fs));
        continue;
      }
      try {
        const JournalBase record = JournalRecords::decodeBase(in.contents[base.name]);
        addPair(pairs, Pair{"", base.name, record.baseText});
      } catch (const DecodingError&) {
      } catch (const JournalError&) {
      }
    }
    if (pending && pairs.size() != bases.size()) fail(Kind::noPairs);
    if (pairs.empty()) {
      const auto sealed = std::find_if(bases.begin(), bases.end(), sealedBase);
      if (sealed != bases.end()) {
        if (!access) fail(Kind::requiresKey);
        if (bases.size() > 1) {
          access->withJournalKey(journal);
          fail(Kind::sealedAmbiguous);
        }
        addPair(pairs, sealedBasePair(journal, noteId, sealed->name, sealed->suffix, access, fs));
      }
    }
  }

  const bool anySealed = std::any_of(in.contents.begin(), in.contents.end(), [](const auto& entry) {
    return entry.second.starts_with(JournalCodec::basePrefix) || entry.second.starts_with(JournalCodec::entryPrefix);
  });
  if (pairs.empty() && anySealed) {
    const std::shared_ptr<const SymmetricKey> key = requireKey(access, journal);
    const bool singleSealedPair = mode != Mode::plain && journals.size() == 1 && bases.size() == 1 &&
                                  in.contents[journals[0].name].starts_with(JournalCodec::entryPrefix) &&
                                  in.contents[bases[0].name].starts_with(JournalCodec::basePrefix);
    if (!singleSealedPair) fail(Kind::sealedAmbiguous);
    addPair(pairs, openSealed(
                       [&] {
                         auto opened =
                             EditJournal::openForRecovery(journal, std::string(noteId), journals[0].suffix, key,
                                                          /*baseOnly=*/false, std::string_view(bases[0].suffix), &fs);
                         const std::optional<JournalBase> base = opened->base();
                         if (!base) fail(Kind::noPairs);
                         const std::vector<JournalEntry> entries = opened->entries();
                         if (entries.empty()) fail(Kind::noPairs);
                         std::string text = base->baseText;
                         for (const JournalEntry& entry : entries) text = entry.changeSet.apply(text);
                         return Pair{journals[0].name, bases[0].name, std::move(text)};
                       },
                       /*baseOnly=*/false));
  }

  for (const Candidate& journalFile : journals) {
    for (const Candidate& base : bases) {
      if (std::optional<std::string> text =
              JournalRecoveryFiles::replayPlainJournal(in.contents[base.name], in.contents[journalFile.name])) {
        addPair(pairs, Pair{journalFile.name, base.name, std::move(*text)});
      }
    }
  }
  if (pairs.empty()) fail(Kind::noPairs);

  std::set<std::string> sourceNames;
  for (const Pair& pair : pairs) {
    if (!pair.journal.empty()) sourceNames.insert(pair.journal);
    sourceNames.insert(pair.base);
  }
  in.sourceNames.assign(sourceNames.begin(), sourceNames.end());

  Result result;
  if (access) {
    access->protectedWrite(journal,
                           [&](Database& db, const SymmetricKey& key) { result = saveVariants(&key, db, in, fs); });
  } else {
    store.write([&](Database& db) { result = saveVariants(nullptr, db, in, fs); });
  }
  return result;
}

Result recover(std::string_view noteId, const NoteStore& store, const LockedNoteAccess* access, FileSystem& fs) {
  return detail::recoverVariants(noteId, store, access, detail::Mode::plain, nullptr, fs);
}

Result recoverMovedAside(std::string_view noteId, const NoteStore& store, const LockedNoteAccess* access,
                         FileSystem& fs) {
  return detail::recoverVariants(noteId, store, access, detail::Mode::movedAside, nullptr, fs);
}

Result recoverAborted(std::string_view noteId, const NoteStore& store, const LockedNoteAccess* access, FileSystem& fs) {
  return detail::recoverVariants(noteId, store, access, detail::Mode::aborted, nullptr, fs);
}

}  // namespace ravo::JournalVariantRecovery
