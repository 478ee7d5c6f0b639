#include "RavoNotesCore/Database/Note.h"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

namespace ravo {

namespace {

std::string base64(const Blob& bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(), int(bytes.size()));
  out.resize(std::size_t(length));
  return out;
}

Blob fromBase64(const std::string& text) {
  if (text.size() % 4 != 0) throw DatabaseError(DatabaseError::Kind::decoding, "invalid base64 payload");
  Blob out(3 * text.size() / 4);
  int length = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
  if (length < 0) throw DatabaseError(DatabaseError::Kind::decoding, "invalid base64 payload");
  std::size_t padding = 0;
  if (!text.empty() && text.back() == '=') ++padding;
  if (text.size() > 1 && text[text.size() - 2] == '=') ++padding;
  out.resize(std::size_t(length) - padding);
  return out;
}

Date dateFromJSON(const nlohmann::json& value, const char* key) {
  auto date = parseISO8601(value.get<std::string>());
  if (!date) date = parseDatabaseDate(value.get<std::string>());
  if (!date) throw DatabaseError(DatabaseError::Kind::decoding, std::string("invalid date for ") + key);
  return *date;
}

std::optional<Date> optionalDate(const nlohmann::json& json, const char* key) {
  auto found = json.find(key);
  if (found == json.end() || found->is_null()) return std::nullopt;
  return dateFromJSON(*found, key);
}

}  // namespace

std::string_view rawValue(NoteLocation location) {
  switch (location) {
    case NoteLocation::notes:
      return "notes";
    case NoteLocation::archive:
      return "archive";
    case NoteLocation::trash:
      return "trash";
  }
  return "notes";
}

std::optional<NoteLocation> noteLocationFromRawValue(std::string_view text) {
  if (text == "notes") return NoteLocation::notes;
  if (text == "archive") return NoteLocation::archive;
  if (text == "trash") return NoteLocation::trash;
  return std::nullopt;
}

Note Note::fromRow(const Row& row) {
  Note note;
  note.id = row.get<std::string>("id");
  note.text = row.get<std::string>("text");
  note.title = row.get<std::string>("title");
  note.titleKey = row.get<std::string>("titleKey");
  note.subtitle = row.get<std::string>("subtitle");
  note.createdAt = row.get<Date>("createdAt");
  note.modifiedAt = row.get<Date>("modifiedAt");
  note.location = row.get<NoteLocation>("location");
  note.trashedAt = row.get<std::optional<Date>>("trashedAt");
  note.archivedAt = row.get<std::optional<Date>>("archivedAt");
  note.isPinnedGlobal = row.get<bool>("isPinnedGlobal");
  note.isReadOnly = row.get<bool>("isReadOnly");
  note.isLocked = row.get<bool>("isLocked");
  note.encryptedPayload = row.get<std::optional<Blob>>("encryptedPayload");
  note.revision = row.get<std::int64_t>("revision");
  note.deletedAt = row.get<std::optional<Date>>("deletedAt");
  return note;
}

RecordColumns Note::encode() const {
  return {
      {"id", id},
      {"text", text},
      {"title", title},
      {"titleKey", titleKey},
      {"subtitle", subtitle},
      {"createdAt", createdAt},
      {"modifiedAt", modifiedAt},
      {"location", rawValue(location)},
      {"trashedAt", trashedAt},
      {"archivedAt", archivedAt},
      {"isPinnedGlobal", isPinnedGlobal},
      {"isReadOnly", isReadOnly},
      {"isLocked", isLocked},
      {"encryptedPayload", encryptedPayload},
      {"revision", revision},
      {"deletedAt", deletedAt},
  };
}

void to_json(nlohmann::json& json, const Note& note) {
  json = nlohmann::json::object();
  json["id"] = note.id;
  json["text"] = note.text;
  json["title"] = note.title;
  json["titleKey"] = note.titleKey;
  json["subtitle"] = note.subtitle;
  json["createdAt"] = formatISO8601(note.createdAt);
  json["modifiedAt"] = formatISO8601(note.modifiedAt);
  json["location"] = std::string(rawValue(note.location));
  if (note.trashedAt) json["trashedAt"] = formatISO8601(*note.trashedAt);
  if (note.archivedAt) json["archivedAt"] = formatISO8601(*note.archivedAt);
  json["isPinnedGlobal"] = note.isPinnedGlobal;
  json["isReadOnly"] = note.isReadOnly;
  json["isLocked"] = note.isLocked;
  if (note.encryptedPayload) json["encryptedPayload"] = base64(*note.encryptedPayload);
  json["revision"] = note.revision;
  if (note.deletedAt) json["deletedAt"] = formatISO8601(*note.deletedAt);
}

void from_json(const nlohmann::json& json, Note& note) {
  Note result;
  result.id = json.at("id").get<std::string>();
  result.text = json.at("text").get<std::string>();
  result.title = json.at("title").get<std::string>();
  result.titleKey = json.at("titleKey").get<std::string>();
  result.subtitle = json.at("subtitle").get<std::string>();
  result.createdAt = dateFromJSON(json.at("createdAt"), "createdAt");
  result.modifiedAt = dateFromJSON(json.at("modifiedAt"), "modifiedAt");
  auto location = noteLocationFromRawValue(json.at("location").get<std::string>());
  if (!location) throw DatabaseError(DatabaseError::Kind::decoding, "invalid note location");
  result.location = *location;
  result.trashedAt = optionalDate(json, "trashedAt");
  result.archivedAt = optionalDate(json, "archivedAt");
  result.isPinnedGlobal = json.at("isPinnedGlobal").get<bool>();
  result.isReadOnly = json.at("isReadOnly").get<bool>();
  result.isLocked = json.at("isLocked").get<bool>();
  if (auto found = json.find("encryptedPayload"); found != json.end() && !found->is_null()) {
    result.encryptedPayload = fromBase64(found->get<std::string>());
  }
  result.revision = json.at("revision").get<std::int64_t>();
  result.deletedAt = optionalDate(json, "deletedAt");
  note = std::move(result);
}

}  // namespace ravo
