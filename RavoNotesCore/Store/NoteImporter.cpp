// Storing imported notes: drafts become notes in one write each, together with
// their attachment batch, their tag pins and, for pulls from a live source,
// the external reference that recognises the item at the next pull.
#include "RavoNotesCore/Store/NoteImporter.h"

#include <nlohmann/json.hpp>
#include <set>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/NoteIndexer.h"
#include "RavoNotesCore/Database/RecordID.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Text/NoteParser.h"
#include "RavoNotesCore/Text/TagScanner.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {

// ---- SourceMetadata ----

std::string SourceMetadata::json() const {
  // nlohmann's object keeps its keys sorted, which is the stored form.
  nlohmann::json object = nlohmann::json::object();
  object["isPinnedGlobal"] = isPinnedGlobal;
  object["isReadOnly"] = isReadOnly;
  object["location"] = std::string(rawValue(location));
  object["tagPins"] = tagPins;
  return object.dump();
}

std::optional<SourceMetadata> SourceMetadata::fromJSON(std::string_view text) {
  nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
  if (object.is_discarded() || !object.is_object()) return std::nullopt;
  for (const char* key : {"isPinnedGlobal", "isReadOnly", "location", "tagPins"}) {
    if (!object.contains(key)) return std::nullopt;
  }
  if (!object["isPinnedGlobal"].is_boolean() || !object["isReadOnly"].is_boolean() || !object["location"].is_string() ||
      !object["tagPins"].is_array()) {
    return std::nullopt;
  }
  auto location = noteLocationFromRawValue(object["location"].get<std::string>());
  if (!location) return std::nullopt;
  SourceMetadata meta;
  meta.location = *location;
  meta.isPinnedGlobal = object["isPinnedGlobal"].get<bool>();
  meta.isReadOnly = object["isReadOnly"].get<bool>();
  for (const auto& pin : object["tagPins"]) {
    if (!pin.is_string()) return std::nullopt;
    meta.tagPins.push_back(pin.get<std::string>());
  }
  return meta;
}

namespace {

std::set<std::string> pinKeys(const std::vector<std::string>& pins) {
  std::set<std::string> keys;
  for (const auto& pin : pins) keys.insert(NoteTextEdits::tagPinKey(pin));
  return keys;
}

}  // namespace

SourceMetadata SourceMetadata::merge(const SourceMetadata& source, const std::optional<SourceMetadata>& lastSeen,
                                     const SourceMetadata& local) {
  if (!lastSeen) return source;
  SourceMetadata merged;
  merged.location = source.location != lastSeen->location ? source.location : local.location;
  merged.isPinnedGlobal =
      source.isPinnedGlobal != lastSeen->isPinnedGlobal ? source.isPinnedGlobal : local.isPinnedGlobal;
  merged.isReadOnly = source.isReadOnly != lastSeen->isReadOnly ? source.isReadOnly : local.isReadOnly;
  merged.tagPins = pinKeys(source.tagPins) != pinKeys(lastSeen->tagPins) ? source.tagPins : local.tagPins;
  return merged;
}

// ---- Pins ----

std::string NoteTextEdits::tagPinKey(std::string_view pin) {
  if (!pin.empty() && pin.front() == '#') pin.remove_prefix(1);
  if (!pin.empty() && pin.back() == '#') pin.remove_suffix(1);
  return CanonicalKey::make(TagScanner::normalizedPath(pin));
}

NoteTextEdits::PinSplit NoteTextEdits::pinnableTags(const std::vector<std::string>& pins, std::string_view text) {
  std::set<std::string> carried;
  for (const auto& tag : NoteParser::metadata(text).tags) {
    for (const auto& prefix : TagScanner::ancestorPaths(tag)) carried.insert(CanonicalKey::make(prefix));
  }
  NoteTextEdits::PinSplit split;
  for (const auto& pin : pins) {
    (carried.count(NoteTextEdits::tagPinKey(pin)) ? split.pinnable : split.skipped).push_back(pin);
  }
  return split;
}

// ---- Reads ----

std::map<std::string, ExternalRef> NoteImporter::externalRefs(std::string_view source) const {
  return store_.db().pool()->read([&](Database& db) {
    std::map<std::string, ExternalRef> refs;
    db.forEach(
        "SELECT externalId, noteId, lastSeenModified, lastSeenHash, lastSeenTextHash, lastSeenMeta,\n"
        "    importedRevision, importedTextHash\n"
        "FROM external_ref WHERE source = ?",
        {std::string(source)}, [&](const Row& row) {
          ExternalRef ref;
          ref.source = std::string(source);
          ref.externalId = row.get<std::string>(0);
          ref.noteId = row.get<std::optional<std::string>>(1);
          ref.lastSeenModified = row.get<std::optional<Date>>(2);
          ref.lastSeenHash = row.get<std::optional<std::string>>(3);
          ref.lastSeenTextHash = row.get<std::optional<std::string>>(4);
          if (auto meta = row.get<std::optional<std::string>>(5)) ref.lastSeenMeta = SourceMetadata::fromJSON(*meta);
          ref.importedRevision = row.get<std::optional<std::int64_t>>(6);
          ref.importedTextHash = row.get<std::optional<std::string>>(7);
          refs.emplace(ref.externalId, std::move(ref));
        });
    return refs;
  });
}

// ---- Writes ----

namespace {

void writePins(Database& db, const std::string& noteId, const std::vector<std::string>& pins, std::string_view text) {
  for (const auto& pin : NoteTextEdits::pinnableTags(pins, text).pinnable) {
    auto tagId = db.fetchValue<std::string>("SELECT id FROM tag WHERE pathKey = ?", {NoteTextEdits::tagPinKey(pin)});
    if (!tagId) continue;
    db.execute("INSERT OR IGNORE INTO note_pin (noteId, tagId) VALUES (?, ?)", {noteId, *tagId});
  }
}

void writeExternalRef(Database& db, const ExternalRefWrite& ref, const Note& note, bool refreshTextHash) {
  auto tombstone = db.fetchValue<bool>("SELECT noteId IS NULL FROM external_ref WHERE source = ? AND externalId = ?",
                                       {ref.source, ref.externalId});
  if (tombstone && *tombstone) throw StoreError::externalRefTombstoned(ref.source, ref.externalId);
  std::string sql =
      "INSERT INTO external_ref (source, externalId, noteId, lastSeenModified, lastSeenHash,\n"
      "    lastSeenTextHash, lastSeenMeta, importedRevision, importedTextHash)\n"
      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
      "ON CONFLICT(source, externalId) DO UPDATE SET noteId = excluded.noteId,\n"
      "    lastSeenModified = excluded.lastSeenModified, lastSeenHash = excluded.lastSeenHash,\n"
      "    lastSeenTextHash = excluded.lastSeenTextHash, lastSeenMeta = excluded.lastSeenMeta,\n"
      "    importedRevision = excluded.importedRevision,\n"
      "    importedTextHash = ";
  sql += refreshTextHash ? "excluded.importedTextHash" : "external_ref.importedTextHash";
  DatabaseValue importedHash = refreshTextHash ? DatabaseValue(NoteTextEdits::textHash(note.text)) : DatabaseValue();
  db.execute(sql, {ref.source, ref.externalId, note.id, millisecondDate(ref.lastSeenModified), ref.lastSeenHash,
                   ref.lastSeenTextHash, ref.lastSeenMeta.json(), note.revision, importedHash});
}

std::optional<Date> dateIf(bool condition, Date date) {
  return condition ? std::optional<Date>(date) : std::nullopt;
}

DatabaseValue optionalDate(const std::optional<Date>& date) {
  return date ? DatabaseValue(*date) : DatabaseValue();
}

// One write of the store holding the staged files' batch: the files are
// installed after the commit (before the change is posted) and discarded
// when the write fails.
template <class Body>
Note writeStaged(const NoteStore& store, AttachmentFiles& files, AttachmentFiles::Staged& staged, Body&& body) {
  bool committed = false;
  try {
    return store.write(std::forward<Body>(body), [&] {
      committed = true;
      files.install(staged);
    });
  } catch (...) {
    if (!committed) files.discard(staged);
    throw;
  }
}

}  // namespace

Note NoteImporter::importNote(const ImportedNoteDraft& draft,
                              const std::optional<ExternalRefWrite>& externalRef) const {
  const std::string id = newTimeOrderedID(draft.createdAt);
  AttachmentFiles files(store_.paths(), store_.db());
  AttachmentFiles::Staged staged = files.stage(draft.attachments, id);
  return writeStaged(store_, files, staged, [&](Database& db) {
    AttachmentFiles::record(staged, std::nullopt, db);
    Note note;
    note.id = id;
    note.text = TextNormalization::normalizeLineEndings(draft.text);
    note.createdAt = millisecondDate(draft.createdAt);
    note.modifiedAt = millisecondDate(draft.modifiedAt);
    note.location = draft.location;
    note.trashedAt = dateIf(draft.location == NoteLocation::trash, note.modifiedAt);
    note.archivedAt = dateIf(draft.location == NoteLocation::archive, note.modifiedAt);
    note.isPinnedGlobal = draft.isPinnedGlobal;
    note.isReadOnly = draft.isReadOnly;
    records::insert(db, note);
    NoteIndexer::index(note.id, note.text, db);
    writePins(db, note.id, draft.tagPins, note.text);
    auto readBack = NoteStore::fetchNote(db, note.id);
    if (!readBack) throw StoreError::noteNotFound(note.id);
    if (externalRef) writeExternalRef(db, *externalRef, *readBack, true);
    return *readBack;
  });
}

namespace {

// The steps both updates share, inside the write; `text` is none when the
// stored text stays.
Note updateImported(Database& db, std::string_view noteID, const ImportedNoteDraft& draft,
                    std::int64_t expectedRevision, const std::optional<std::string>& text,
                    const std::optional<ExternalRefWrite>& externalRef) {
  const std::string id(noteID);
  requireNoPrivacyTransition(id, db);
  auto current = NoteStore::fetchNote(db, id);
  if (!current) throw StoreError::noteNotFound(id);
  if (current->isLocked) throw StoreError::noteLocked(id);
  const Date modified = millisecondDate(draft.modifiedAt);
  db.execute(
      "UPDATE note SET text = COALESCE(?, text), modifiedAt = ?, location = ?, trashedAt = ?,\n"
      "    archivedAt = ?, isPinnedGlobal = ?, isReadOnly = ?, revision = revision + 1\n"
      "WHERE id = ? AND revision = ?",
      {text ? DatabaseValue(*text) : DatabaseValue(), modified, std::string(rawValue(draft.location)),
       optionalDate(dateIf(draft.location == NoteLocation::trash, modified)),
       optionalDate(dateIf(draft.location == NoteLocation::archive, modified)), draft.isPinnedGlobal, draft.isReadOnly,
       id, expectedRevision});
  if (db.changesCount() == 0) {
    auto stored = db.fetchValue<std::int64_t>("SELECT revision FROM note WHERE id = ?", {id});
    if (!stored) throw StoreError::noteNotFound(id);
    throw StoreError::revisionConflict(*stored);
  }
  if (text) NoteIndexer::index(id, *text, db);
  auto readBack = NoteStore::fetchNote(db, id);
  if (!readBack) throw StoreError::noteNotFound(id);
  db.execute("DELETE FROM note_pin WHERE noteId = ?", {id});
  writePins(db, id, draft.tagPins, readBack->text);
  db.execute(
      "DELETE FROM tag WHERE isPinned = 0\n"
      "    AND NOT EXISTS (SELECT 1 FROM note_tag WHERE note_tag.tagId = tag.id)\n"
      "    AND NOT EXISTS (SELECT 1 FROM note_pin WHERE note_pin.tagId = tag.id)");
  if (externalRef) writeExternalRef(db, *externalRef, *readBack, text.has_value());
  return *readBack;
}

}  // namespace

Note NoteImporter::replaceImported(std::string_view noteID, const ImportedNoteDraft& draft,
                                   std::int64_t expectedRevision,
                                   const std::optional<ExternalRefWrite>& externalRef) const {
  AttachmentFiles files(store_.paths(), store_.db());
  AttachmentFiles::Staged staged = files.stage(draft.attachments, noteID);
  return writeStaged(store_, files, staged, [&](Database& db) {
    AttachmentFiles::record(staged, std::nullopt, db);
    return updateImported(db, noteID, draft, expectedRevision, TextNormalization::normalizeLineEndings(draft.text),
                          externalRef);
  });
}

Note NoteImporter::applyImportedMetadata(std::string_view noteID, const ImportedNoteDraft& draft,
                                         std::int64_t expectedRevision,
                                         const std::optional<ExternalRefWrite>& externalRef) const {
  return store_.write(
      [&](Database& db) { return updateImported(db, noteID, draft, expectedRevision, std::nullopt, externalRef); });
}

}  // namespace ravo
