#pragma once
// Turns a wiki link's reference into its target: the note whose title key
// equals the key of the link's target text, and the ordinal of the first
// heading of that note whose key equals the key of the link's heading.
//
// Keys (titles and headings alike): whitespace collapsed, NFC, case folded
// without a locale, NFC again (TitleKey::make), compared byte for byte.
// Among live notes with one key (not trashed, not deleted; archived notes
// count), the latest modifiedAt wins, then the greater id.
//
// Every function only reads, inside a database access the caller holds, and
// passes database errors on unchanged. An unresolved link is not an error.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Database/Note.h"
#include "RavoNotesCore/Text/NoteMetadata.h"

namespace ravo {

struct WikiLinkResolver {
  WikiLinkResolver() = delete;

  struct Target {
    Target(std::string noteId, std::optional<std::int64_t> headingOrdinal)
        : noteId(std::move(noteId)), headingOrdinal(headingOrdinal) {}
    std::string noteId;
    std::optional<std::int64_t> headingOrdinal;  // none: no heading named, or none matched
    friend bool operator==(const Target&, const Target&) = default;
  };

  [[nodiscard]] static std::string headingKey(std::string_view heading);

  // The id of the live note the key resolves to; none for the empty key.
  [[nodiscard]] static std::optional<std::string> resolve(std::string_view titleKey, Database& db);
  // The lowest ordinal among the note's headings whose key matches.
  [[nodiscard]] static std::optional<std::int64_t> headingOrdinal(std::string_view heading, std::string_view noteId,
                                                                  Database& db);
  // An empty target names the note holding the link (`from`), unchecked.
  // None when the target note is not found; a heading that is not found
  // leaves the ordinal absent.
  [[nodiscard]] static std::optional<Target> resolve(const WikiLinkRef& ref, std::string_view from, Database& db);
  // Whether `note`, carrying `modifiedAt`, is the note the key resolves to.
  // False for the empty key, and for a trashed or deleted note without a query.
  [[nodiscard]] static bool isTarget(std::string_view titleKey, const Note& note, Date modifiedAt, Database& db);

  // resolve(ref, from, db) inside one read of the library database (the
  // note store's resolveWikiLink).
  [[nodiscard]] static std::optional<Target> resolve(const WikiLinkRef& ref, std::string_view from,
                                                     const AppDatabase& database);
};

}  // namespace ravo
