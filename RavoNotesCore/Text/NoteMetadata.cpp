#include "RavoNotesCore/Text/NoteMetadata.h"

#include <nlohmann/json.hpp>

#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo {
namespace {

using Json = nlohmann::ordered_json;

void combine(std::size_t& seed, std::size_t value) {
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

const Json& member(const Json& json, const char* key) {
  if (!json.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected an object");
  auto it = json.find(key);
  if (it == json.end()) throw DecodingError(DecodingError::Kind::keyNotFound, key);
  return *it;
}

std::string stringMember(const Json& json, const char* key) {
  const Json& value = member(json, key);
  if (!value.is_string())
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected a string for ") + key);
  return value.get<std::string>();
}

std::optional<std::string> optionalStringMember(const Json& json, const char* key) {
  if (!json.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected an object");
  auto it = json.find(key);
  if (it == json.end() || it->is_null()) return std::nullopt;
  if (!it->is_string())
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected a string for ") + key);
  return it->get<std::string>();
}

int intMember(const Json& json, const char* key) {
  const Json& value = member(json, key);
  if (!value.is_number_integer()) {
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected an integer for ") + key);
  }
  bool inRange = value.is_number_unsigned()
                     ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT32_MAX)
                     : (value.get<std::int64_t>() >= INT32_MIN && value.get<std::int64_t>() <= INT32_MAX);
  if (!inRange) throw DecodingError(DecodingError::Kind::dataCorrupted, std::string("number out of range for ") + key);
  auto v = value.get<std::int64_t>();
  return static_cast<int>(v);
}

bool boolMember(const Json& json, const char* key) {
  const Json& value = member(json, key);
  if (!value.is_boolean())
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected a boolean for ") + key);
  return value.get<bool>();
}

template <typename T, typename Decode>
std::vector<T> arrayMember(const Json& json, const char* key, Decode decode) {
  const Json& value = member(json, key);
  if (!value.is_array())
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected an array for ") + key);
  std::vector<T> out;
  out.reserve(value.size());
  for (const Json& element : value) out.push_back(decode(element));
  return out;
}

}  // namespace

Json toJSON(const WikiLinkRef& value) {
  Json out = Json::object();
  out["target"] = value.target;
  if (value.heading) out["heading"] = *value.heading;
  if (value.alias) out["alias"] = *value.alias;
  return out;
}

Json toJSON(const HeadingRef& value) {
  Json out = Json::object();
  out["level"] = value.level;
  out["text"] = value.text;
  out["line"] = value.line;
  return out;
}

Json toJSON(const AttachmentRef& value) {
  Json out = Json::object();
  out["filename"] = value.filename;
  out["isImage"] = value.isImage;
  Json metadata = Json::object();
  for (const auto& [key, text] : value.metadata) metadata[key] = text;
  out["metadata"] = std::move(metadata);
  return out;
}

Json toJSON(const NoteMetadata& value) {
  Json out = Json::object();
  out["title"] = value.title;
  out["subtitle"] = value.subtitle;
  out["tags"] = value.tags;
  out["openTodos"] = value.openTodos;
  out["doneTodos"] = value.doneTodos;
  Json links = Json::array();
  for (const auto& link : value.wikiLinks) links.push_back(toJSON(link));
  out["wikiLinks"] = std::move(links);
  Json headings = Json::array();
  for (const auto& heading : value.headings) headings.push_back(toJSON(heading));
  out["headings"] = std::move(headings);
  Json attachments = Json::array();
  for (const auto& attachment : value.attachments) attachments.push_back(toJSON(attachment));
  out["attachments"] = std::move(attachments);
  out["hasCode"] = value.hasCode;
  out["hasInlineCode"] = value.hasInlineCode;
  out["isEmpty"] = value.isEmpty;
  return out;
}

WikiLinkRef wikiLinkRefFromJSON(const Json& json) {
  return WikiLinkRef{stringMember(json, "target"), optionalStringMember(json, "heading"),
                     optionalStringMember(json, "alias")};
}

HeadingRef headingRefFromJSON(const Json& json) {
  return HeadingRef{intMember(json, "level"), stringMember(json, "text"), intMember(json, "line")};
}

AttachmentRef attachmentRefFromJSON(const Json& json) {
  AttachmentRef out;
  out.filename = stringMember(json, "filename");
  out.isImage = boolMember(json, "isImage");
  const Json& metadata = member(json, "metadata");
  if (!metadata.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected an object for metadata");
  for (const auto& [key, text] : metadata.items()) {
    if (!text.is_string()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected a string in metadata");
    out.metadata[key] = text.get<std::string>();
  }
  return out;
}

NoteMetadata noteMetadataFromJSON(const Json& json) {
  NoteMetadata out;
  out.title = stringMember(json, "title");
  out.subtitle = stringMember(json, "subtitle");
  out.tags = arrayMember<std::string>(json, "tags", [](const Json& element) {
    if (!element.is_string()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected a string in tags");
    return element.get<std::string>();
  });
  out.openTodos = intMember(json, "openTodos");
  out.doneTodos = intMember(json, "doneTodos");
  out.wikiLinks = arrayMember<WikiLinkRef>(json, "wikiLinks", wikiLinkRefFromJSON);
  out.headings = arrayMember<HeadingRef>(json, "headings", headingRefFromJSON);
  out.attachments = arrayMember<AttachmentRef>(json, "attachments", attachmentRefFromJSON);
  out.hasCode = boolMember(json, "hasCode");
  out.hasInlineCode = boolMember(json, "hasInlineCode");
  out.isEmpty = boolMember(json, "isEmpty");
  return out;
}

}  // namespace ravo

std::size_t std::hash<ravo::WikiLinkRef>::operator()(const ravo::WikiLinkRef& value) const noexcept {
  std::size_t seed = std::hash<std::string>()(value.target);
  ravo::combine(seed, value.heading ? std::hash<std::string>()(*value.heading) + 1 : 0);
  ravo::combine(seed, value.alias ? std::hash<std::string>()(*value.alias) + 1 : 0);
  return seed;
}

std::size_t std::hash<ravo::HeadingRef>::operator()(const ravo::HeadingRef& value) const noexcept {
  std::size_t seed = std::hash<std::string>()(value.text);
  ravo::combine(seed, std::hash<int>()(value.level));
  ravo::combine(seed, std::hash<int>()(value.line));
  return seed;
}

std::size_t std::hash<ravo::AttachmentRef>::operator()(const ravo::AttachmentRef& value) const noexcept {
  std::size_t seed = std::hash<std::string>()(value.filename);
  ravo::combine(seed, value.isImage ? 1 : 0);
  for (const auto& [key, text] : value.metadata) {
    ravo::combine(seed, std::hash<std::string>()(key));
    ravo::combine(seed, std::hash<std::string>()(text));
  }
  return seed;
}
