#include "RavoNotesCore/Recovery/RecoveryMarkers.h"

#include <nlohmann/json.hpp>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/Support/Base64.h"

namespace ravo::RecoveryMarkers {
namespace {

using nlohmann::json;

// Thrown inside this file only, for any field that is missing or mistyped.
struct Malformed {};

const json& field(const json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) throw Malformed{};
  return *found;
}

std::string text(const json& object, const char* key) {
  const json& value = field(object, key);
  if (!value.is_string()) throw Malformed{};
  return value.get<std::string>();
}

void bytesField(const json& object, const char* key) {
  if (!base64::decodeStrict(text(object, key))) throw Malformed{};
}

void optionalBytes(const json& object, const char* key) {
  if (object.contains(key) && !object[key].is_null()) bytesField(object, key);
}

void integer(const json& value, bool isUnsigned = false) {
  if (!value.is_number_integer()) throw Malformed{};
  if (isUnsigned && !value.is_number_unsigned() && value.get<std::int64_t>() < 0) throw Malformed{};
}

void optionalInteger(const json& object, const char* key) {
  if (object.contains(key) && !object[key].is_null()) integer(object[key]);
}

void boolean(const json& object, const char* key, bool optional) {
  if (optional && (!object.contains(key) || object[key].is_null())) return;
  if (!field(object, key).is_boolean()) throw Malformed{};
}

void identity(const json& object, const char* key) {
  const json& value = field(object, key);
  if (!value.is_object()) throw Malformed{};
  integer(field(value, "device"), true);
  integer(field(value, "inode"), true);
  for (const char* name : {"size", "seconds", "nanoseconds"}) integer(field(value, name));
}

json objectOf(std::string_view bytes) {
  json value = json::parse(bytes, nullptr, /*allow_exceptions=*/false);
  if (!value.is_object()) throw Malformed{};
  return value;
}

bool breaksPath(std::string_view noteId) {
  return noteId.empty() || noteId.find_first_of("/\\") != std::string_view::npos;
}

// Runs a check that throws Malformed (or a JSON error) for a damaged file.
template <class Check>
bool damagedUnless(Check check) {
  try {
    return !check();
  } catch (...) {
    return true;
  }
}

}  // namespace

std::string idHash(std::string_view noteId) {
  return crypto::sha256Hex(noteId);
}

std::string pairHash(std::string_view noteId, std::string_view suffix) {
  std::string bytes(noteId);
  bytes.push_back('\0');
  bytes.append(suffix);
  return crypto::sha256Hex(bytes);
}

std::string retirementName(std::string_view noteId, std::string_view suffix) {
  return std::string(retirementPrefix) + pairHash(noteId, suffix) + ".json";
}

std::string discardName(std::string_view noteId, std::string_view suffix) {
  return std::string(discardPrefix) + pairHash(noteId, suffix) + ".json";
}

std::string confirmName(std::string_view noteId) {
  return std::string(confirmPrefix) + idHash(noteId) + ".json";
}

std::string abortedName(std::string_view noteId) {
  return std::string(abortedPrefix) + idHash(noteId) + ".json";
}

bool isRecoveryMarkerName(std::string_view name) {
  for (std::string_view prefix : {retirementPrefix, confirmPrefix, discardPrefix, abortedPrefix}) {
    if (!name.starts_with(prefix)) continue;
    std::string_view rest = name.substr(prefix.size());
    if (rest.size() != 64 + 5 || !rest.ends_with(".json")) return false;
    for (char c : rest.substr(0, 64)) {
      if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
  }
  return false;
}

bool isDamaged(std::string_view bytes, std::string_view fileName) {
  if (fileName.starts_with(retirementPrefix)) return isDamagedRetirementMarker(bytes, fileName);
  if (fileName.starts_with(discardPrefix)) return isDamagedDiscardMarker(bytes, fileName);
  if (fileName.starts_with(abortedPrefix)) return isStrayAbortedMarker(bytes, fileName);
  return isStrayConfirmationMarker(bytes, fileName);
}

bool isDamagedRetirementMarker(std::string_view bytes, std::string_view fileName) {
  return damagedUnless([&] {
    const json marker = objectOf(bytes);
    const std::string noteId = text(marker, "noteId");
    const std::string suffix = text(marker, "suffix");
    (void)text(marker, "recoveryId");
    bytesField(marker, "journalHash");
    bytesField(marker, "baseHash");
    boolean(marker, "isProtected", /*optional=*/true);
    return !breaksPath(noteId) && JournalRecoveryFiles::isUnreplayedJournalSuffix(suffix) &&
           retirementName(noteId, suffix) == fileName;
  });
}

bool isDamagedDiscardMarker(std::string_view bytes, std::string_view fileName) {
  return damagedUnless([&] {
    const json marker = objectOf(bytes);
    const std::string noteId = text(marker, "noteId");
    const std::string suffix = text(marker, "suffix");
    (void)text(marker, "stateKey");
    if (marker.contains("recoveryID") && !marker["recoveryID"].is_null()) (void)text(marker, "recoveryID");
    optionalInteger(marker, "generation");
    identity(marker, "journal");
    identity(marker, "base");
    return !breaksPath(noteId) && JournalRecoveryFiles::isUnreplayedJournalSuffix(suffix) &&
           discardName(noteId, suffix) == fileName;
  });
}

bool isStrayConfirmationMarker(std::string_view bytes, std::string_view fileName) {
  return damagedUnless([&] {
    const json marker = objectOf(bytes);
    const std::string noteId = text(marker, "noteId");
    (void)text(marker, "stateKey");
    bytesField(marker, "stateBytes");
    const json& sources = field(marker, "sources");
    if (!sources.is_array()) throw Malformed{};
    for (const json& source : sources) {
      if (!source.is_object()) throw Malformed{};
      (void)text(source, "name");
      bytesField(source, "hash");
    }
    const json& ids = field(marker, "ids");
    if (!ids.is_array()) throw Malformed{};
    for (const json& id : ids) {
      if (!id.is_string()) throw Malformed{};
    }
    boolean(marker, "protected", /*optional=*/false);
    optionalInteger(marker, "sourceRevision");
    optionalBytes(marker, "abortedBytes");
    return !breaksPath(noteId) && confirmName(noteId) == fileName;
  });
}

bool isStrayAbortedMarker(std::string_view bytes, std::string_view fileName) {
  return damagedUnless([&] {
    const json marker = objectOf(bytes);
    const std::string noteId = text(marker, "noteId");
    const json& files = field(marker, "files");
    if (!files.is_array()) throw Malformed{};
    for (const json& file : files) {
      if (!file.is_string()) throw Malformed{};
    }
    return !noteId.empty() && abortedName(noteId) == fileName;
  });
}

}  // namespace ravo::RecoveryMarkers
