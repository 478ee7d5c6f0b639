#pragma once
// The stored note: a plain value whose sixteen fields are the first sixteen
// columns of table `note`. The columns captureSource and noteType are not
// fields: reading a Note ignores them, inserting one leaves them NULL and
// updating one leaves them as they are.
//
// Database coding: dates as the library's date text, Bools as 0 or 1, the
// payload as a BLOB, location as its raw text. JSON coding: the same keys;
// the four optional fields are written only when they have a value and read
// as absent or null; dates as ISO 8601 in UTC with milliseconds, the payload
// as base64.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Database/DatabaseValue.h"
#include "RavoNotesCore/Database/Record.h"

namespace ravo {

enum class NoteLocation { notes, archive, trash };

[[nodiscard]] std::string_view rawValue(NoteLocation location);
// Nothing for any text but "notes", "archive" and "trash".
[[nodiscard]] std::optional<NoteLocation> noteLocationFromRawValue(std::string_view text);

template <>
struct DatabaseValueConvertible<NoteLocation> {
  static std::optional<NoteLocation> decode(const DatabaseValue& value) {
    auto text = value.text();
    return text ? noteLocationFromRawValue(*text) : std::nullopt;
  }
};

struct Note {
  std::string id;
  std::string text;
  std::string title;
  std::string titleKey;
  std::string subtitle;
  Date createdAt{};
  Date modifiedAt{};
  NoteLocation location = NoteLocation::notes;
  std::optional<Date> trashedAt;
  std::optional<Date> archivedAt;
  bool isPinnedGlobal = false;
  bool isReadOnly = false;
  bool isLocked = false;
  std::optional<Blob> encryptedPayload;
  std::int64_t revision = 1;
  std::optional<Date> deletedAt;

  friend bool operator==(const Note&, const Note&) = default;

  static constexpr std::string_view databaseTableName = "note";
  static constexpr std::string_view primaryKeyColumn = "id";
  // Builds a note from a row by column name; extra columns are ignored.
  // Throws DatabaseError(decoding) for a missing column, a NULL in a required
  // column, a value of the wrong type, or a location outside the three texts.
  static Note fromRow(const Row& row);
  // The sixteen columns in table order.
  [[nodiscard]] RecordColumns encode() const;
};

void to_json(nlohmann::json& json, const Note& note);
// Throws nlohmann::json::exception for a missing required key or a wrong
// type, DatabaseError(decoding) for an unknown location or a bad date.
void from_json(const nlohmann::json& json, Note& note);

}  // namespace ravo
