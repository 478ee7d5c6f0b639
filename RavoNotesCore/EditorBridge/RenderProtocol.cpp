#include "RavoNotesCore/EditorBridge/RenderProtocol.h"

#include <array>
#include <set>

#include "RavoNotesCore/EditorBridge/BridgeRecords.h"

namespace ravo {
namespace {

using Json = nlohmann::ordered_json;
using KeySet = std::set<std::string, std::less<>>;

const KeySet& requestKeys() {
  static const KeySet keys = {"v",
                              "noteId",
                              "title",
                              "text",
                              "mode",
                              "theme",
                              "appearance",
                              "typography",
                              "attachmentSources",
                              "attachmentSizes",
                              "wikiLinks"};
  return keys;
}

const KeySet& typographyKeys() {
  static const KeySet keys = {"fontSize",        "lineHeight", "lineWidth",   "paragraphSpacing",
                              "paragraphIndent", "fontText",   "fontHeading", "fontCode"};
  return keys;
}

// Fails at `path` on the first key of the object outside `allowed`.
void requireKnownFields(const JSONReader& reader, const KeySet& allowed, std::string_view key = {}) {
  for (const std::string& name : reader.keys()) {
    if (!allowed.contains(name)) reader.fail(key, "Unknown field " + name);
  }
}

template <typename Value, typename Read>
std::map<std::string, Value> readMap(const JSONReader& reader, std::string_view key, Read read) {
  JSONReader object = reader.object(key);
  std::map<std::string, Value> map;
  for (const std::string& name : object.keys()) map[name] = read(object.value()[name], object.pathTo(name));
  return map;
}

EditorTypography readTypography(const JSONReader& reader) {
  JSONReader object = reader.object("typography");
  for (const std::string& name : object.keys()) {
    if (!typographyKeys().contains(name)) reader.fail("typography", "Unknown field " + name);
  }
  EditorTypography typography = EditorTypography::fromJSON(object.value());
  if (!typography.invalidFonts().empty()) reader.fail("typography", "A font the editor would reject");
  return typography;
}

}  // namespace

RenderWikiLink RenderWikiLink::fromJSON(const JSONReader& reader) {
  static const KeySet keys = {"href"};
  requireKnownFields(reader, keys);
  return RenderWikiLink{reader.string("href")};
}

Json RenderRequest::toJSON() const {
  Json object = Json::object();
  object["v"] = v;
  object["noteId"] = noteId;
  object["title"] = title;
  object["text"] = text;
  object["mode"] = rawValue(mode);
  object["theme"] = Json::object();
  for (const auto& [name, value] : theme) object["theme"][name] = value;
  object["appearance"] = rawValue(appearance);
  object["typography"] = typography.toJSON();
  object["attachmentSources"] = Json::object();
  for (const auto& [name, source] : attachmentSources) object["attachmentSources"][name] = source;
  if (attachmentSizes) {
    object["attachmentSizes"] = Json::object();
    for (const auto& [name, size] : *attachmentSizes) object["attachmentSizes"][name] = size;
  }
  Json links = Json::array();
  for (const auto& link : wikiLinks) links.push_back(link ? link->toJSON() : Json(nullptr));
  object["wikiLinks"] = std::move(links);
  return object;
}

RenderRequest RenderRequest::fromJSON(const nlohmann::json& value) {
  JSONReader reader(value);
  requireKnownFields(reader, requestKeys());
  RenderRequest request;
  request.v = reader.integer("v");
  if (request.v != version) reader.fail("v", "Unsupported render protocol version " + std::to_string(request.v));
  request.noteId = reader.string("noteId");
  request.title = reader.string("title");
  request.text = reader.string("text");
  request.mode = readEnumeration<RenderMode>(reader, "mode");
  request.theme = readMap<std::string>(reader, "theme", JSONReader::asString);
  if (ThemeSchema::sanitize(request.theme) != request.theme) reader.fail("theme", "Not a theme token map");
  request.appearance = readEnumeration<EditorAppearance>(reader, "appearance");
  request.typography = readTypography(reader);
  request.attachmentSources = readMap<std::string>(reader, "attachmentSources", JSONReader::asString);
  if (reader.optional("attachmentSizes")) {
    request.attachmentSizes = readMap<std::int64_t>(reader, "attachmentSizes", JSONReader::asInteger);
    for (const auto& [name, size] : *request.attachmentSizes) {
      if (size < 0) reader.fail("attachmentSizes", "Negative size");
    }
  }
  std::vector<std::string> path = reader.pathTo("wikiLinks");
  const auto& links = JSONReader::asArray(reader.required("wikiLinks"), path);
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (links[i].is_null()) {
      request.wikiLinks.emplace_back();
      continue;
    }
    std::vector<std::string> elementPath = path;
    elementPath.push_back("Index " + std::to_string(i));
    request.wikiLinks.emplace_back(RenderWikiLink::fromJSON(JSONReader(links[i], elementPath)));
  }
  return request;
}

Json RenderedHeading::toJSON() const {
  return {{"level", level}, {"text", text}, {"anchor", anchor}};
}

RenderedHeading RenderedHeading::fromJSON(const JSONReader& reader) {
  return RenderedHeading{reader.integer("level"), reader.string("text"), reader.string("anchor")};
}

Json RenderResult::toJSON() const {
  Json list = Json::array();
  for (const RenderedHeading& heading : headings) list.push_back(heading.toJSON());
  return {{"html", html}, {"headings", std::move(list)}};
}

RenderResult RenderResult::fromJSON(const nlohmann::json& value) {
  JSONReader reader(value);
  RenderResult result;
  result.html = reader.string("html");
  result.headings = readObjectList<RenderedHeading>(reader, "headings", RenderedHeading::fromJSON);
  return result;
}

}  // namespace ravo
