#include "RavoNotesCore/LockedNotes/LockedNotePayload.h"

#include <nlohmann/json.hpp>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Text/DecodingError.h"
#include "RavoNotesCore/Text/JSONReader.h"

namespace ravo {
namespace {

std::map<std::string, std::string> textMap(const nlohmann::json& value, const char* key) {
  if (!value.is_object()) {
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected an object for \"") + key + "\"");
  }
  std::map<std::string, std::string> out;
  for (const auto& [name, entry] : value.items()) {
    if (!entry.is_string()) {
      throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected strings in \"") + key + "\"");
    }
    out.emplace(name, entry.get<std::string>());
  }
  return out;
}

}  // namespace

LockedNotePayload::~LockedNotePayload() {
  wipeString(text);
}

std::map<std::string, std::string> LockedNotePayload::resolvedAttachmentIDs() const {
  if (attachmentIDs) return *attachmentIDs;
  std::map<std::string, std::string> ids;
  for (const auto& [name, stored] : attachments) {
    ids.emplace(name, stored.size() < sealedSuffix.size() ? std::string() : stored.substr(0, stored.size() - 4));
  }
  return ids;
}

std::string LockedNotePayload::json() const {
  nlohmann::json object = {{"version", version}, {"text", text}, {"attachments", attachments}};
  if (attachmentIDs) object["attachmentIDs"] = *attachmentIDs;
  return object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

LockedNotePayload LockedNotePayload::fromJSON(std::string_view text) {
  nlohmann::json object = nlohmann::json::parse(text, nullptr, false);
  if (object.is_discarded()) throw DecodingError(DecodingError::Kind::dataCorrupted, "the payload is not valid JSON");
  if (!object.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected an object");
  LockedNotePayload payload;
  const nlohmann::json& version = jsonMember(object, "version");
  if (!version.is_number_integer()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected an integer");
  payload.version = version.get<std::int64_t>();
  const nlohmann::json& body = jsonMember(object, "text");
  if (!body.is_string()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected a string for \"text\"");
  payload.text = body.get<std::string>();
  payload.attachments = textMap(jsonMember(object, "attachments"), "attachments");
  auto ids = object.find("attachmentIDs");
  if (ids != object.end() && !ids->is_null()) payload.attachmentIDs = textMap(*ids, "attachmentIDs");
  // The parsed tree held the plaintext too.
  if (object.contains("text")) wipeString(object["text"].get_ref<std::string&>());
  return payload;
}

}  // namespace ravo
