#include "RavoNotesCore/Library/WikiLinkResolver.h"

#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo {
namespace {

// The one definition of a live note carrying a title key.
constexpr const char* liveTitle = "titleKey = ? AND titleKey != '' AND location != 'trash' AND deletedAt IS NULL";

}  // namespace

std::string WikiLinkResolver::headingKey(std::string_view heading) {
  return TitleKey::make(heading);
}

std::optional<std::string> WikiLinkResolver::resolve(std::string_view titleKey, Database& db) {
  return db.fetchValue<std::string>(
      std::string("SELECT id FROM note WHERE ") + liveTitle + " ORDER BY modifiedAt DESC, id DESC LIMIT 1", {titleKey});
}

std::optional<std::int64_t> WikiLinkResolver::headingOrdinal(std::string_view heading, std::string_view noteId,
                                                             Database& db) {
  std::string wanted = headingKey(heading);
  std::optional<std::int64_t> found;
  for (const Row& row : db.fetchAll("SELECT ordinal, text FROM heading WHERE noteId = ? ORDER BY ordinal", {noteId})) {
    if (headingKey(row.get<std::string>(1)) == wanted) {
      found = row.get<std::int64_t>(0);
      break;
    }
  }
  return found;
}

std::optional<WikiLinkResolver::Target> WikiLinkResolver::resolve(const WikiLinkRef& ref, std::string_view from,
                                                                  Database& db) {
  std::string noteId;
  if (ref.target.empty()) {
    noteId = std::string(from);
  } else {
    std::optional<std::string> found = resolve(TitleKey::make(ref.target), db);
    if (!found) return std::nullopt;
    noteId = std::move(*found);
  }
  if (!ref.heading) return Target(std::move(noteId), std::nullopt);
  std::optional<std::int64_t> ordinal = headingOrdinal(*ref.heading, noteId, db);
  return Target(std::move(noteId), ordinal);
}

bool WikiLinkResolver::isTarget(std::string_view titleKey, const Note& note, Date modifiedAt, Database& db) {
  if (titleKey.empty()) return false;
  if (note.location == NoteLocation::trash || note.deletedAt) return false;
  bool preceded = db.fetchValue<bool>(std::string("SELECT EXISTS (SELECT 1 FROM note WHERE ") + liveTitle +
                                          " AND id != ?\n    AND (modifiedAt > ? OR (modifiedAt = ? AND id > ?)))",
                                      {titleKey, note.id, modifiedAt, modifiedAt, note.id})
                      .value_or(false);
  return !preceded;
}

std::optional<WikiLinkResolver::Target> WikiLinkResolver::resolve(const WikiLinkRef& ref, std::string_view from,
                                                                  const AppDatabase& database) {
  return database.pool()->read([&](Database& db) { return resolve(ref, from, db); });
}

}  // namespace ravo
