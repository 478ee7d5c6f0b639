#include "RavoNotesCore/EditorBridge/HostToEditorMessage.h"

#include <cmath>
#include <stdexcept>

namespace ravo {
namespace {

using Json = nlohmann::ordered_json;

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

double finite(double value, const char* key) {
  if (!std::isfinite(value)) throw std::invalid_argument(std::string(key) + " is not a finite number");
  return value;
}

template <typename T>
void writeIfPresent(Json& object, const char* key, const std::optional<T>& value) {
  if (value) object[key] = *value;
}

void writeLoadNote(Json& object, const HostMessage::LoadNote& m) {
  object["noteId"] = m.noteId;
  object["text"] = m.text;
  object["revision"] = m.revision;
  object["readOnly"] = m.readOnly;
  if (m.selection) object["selection"] = m.selection->toJSON();
  if (m.scrollTop) object["scrollTop"] = finite(*m.scrollTop, "scrollTop");
  if (m.foldState) {
    Json folds = Json::array();
    std::size_t count = std::min(m.foldState->size(), EditorBridge::maxFolds);
    for (std::size_t i = 0; i < count; ++i) folds.push_back((*m.foldState)[i].toJSON());
    object["foldState"] = std::move(folds);
  }
}

void writeSettings(Json& object, const EditorSettings& s) {
  writeIfPresent(object, "hideMarkdown", s.hideMarkdown);
  writeIfPresent(object, "autoSortTodos", s.autoSortTodos);
  writeIfPresent(object, "showHeadingLevels", s.showHeadingLevels);
  writeIfPresent(object, "autocomplete", s.autocomplete);
  writeIfPresent(object, "typewriterMode", s.typewriterMode);
  if (s.typography) object["typography"] = s.typography->sanitized().toJSON();
  if (s.theme) {
    Json theme = Json::object();
    for (const auto& [name, value] : ThemeSchema::sanitize(*s.theme)) theme[name] = value;
    object["theme"] = std::move(theme);
  }
  if (s.appearance) object["appearance"] = rawValue(*s.appearance);
  writeIfPresent(object, "reduceMotion", s.reduceMotion);
  writeIfPresent(object, "linkPreviews", s.linkPreviews);
}

}  // namespace

std::string_view HostToEditorMessage::type() const {
  static constexpr std::string_view names[] = {
      "loadNote",     "applyExternalChange", "setRevision",       "requestChecksum", "searchHighlight",
      "applyCommand", "scrollToHeading",     "completionResults", "tagIcons",        "linkPreview",
      "setSettings",  "selectRange",         "freezeForClose",    "unfreeze",        "focus"};
  static_assert(std::size(names) == std::variant_size_v<Payload>);
  return names[payload.index()];
}

nlohmann::ordered_json HostToEditorMessage::toJSON() const {
  Json object = Json::object();
  object["type"] = type();
  std::visit(Overloaded{
                 [&](const HostMessage::LoadNote& m) { writeLoadNote(object, m); },
                 [&](const HostMessage::ApplyExternalChange& m) {
                   object["noteId"] = m.noteId;
                   object["revision"] = m.revision;
                   object["changeSet"] = Json::parse(m.changeSet.toJSON());
                 },
                 [&](const HostMessage::SetRevision& m) {
                   object["noteId"] = m.noteId;
                   object["revision"] = m.revision;
                 },
                 [&](const HostMessage::RequestChecksum& m) { object["requestId"] = m.requestId; },
                 [&](const HostMessage::SearchHighlight& m) {
                   object["noteId"] = m.noteId;
                   object["query"] = m.query;
                   object["terms"] = m.terms;
                 },
                 [&](const HostMessage::ApplyCommand& m) {
                   object["name"] = rawValue(m.name);
                   if (m.args) {
                     Json args = Json::object();
                     for (const auto& [name, value] : *m.args) args[name] = value.toJSON();
                     object["args"] = std::move(args);
                   }
                 },
                 [&](const HostMessage::ScrollToHeading& m) {
                   object["noteId"] = m.noteId;
                   object["index"] = m.index;
                 },
                 [&](const HostMessage::CompletionResults& m) {
                   object["requestId"] = m.requestId;
                   Json items = Json::array();
                   for (const CompletionItem& item : m.items) items.push_back(item.toJSON());
                   object["items"] = std::move(items);
                 },
                 [&](const HostMessage::TagIcons& m) {
                   Json icons = Json::object();
                   for (const auto& [tag, icon] : m.icons) icons[tag] = icon;
                   object["icons"] = std::move(icons);
                 },
                 [&](const HostMessage::LinkPreview& m) {
                   object["requestId"] = m.reply.requestId;
                   object["url"] = m.reply.url;
                   writeIfPresent(object, "title", m.reply.title);
                   writeIfPresent(object, "summary", m.reply.summary);
                   writeIfPresent(object, "image", m.reply.image);
                 },
                 [&](const HostMessage::SetSettings& m) { writeSettings(object, m.settings); },
                 [&](const HostMessage::SelectRange& m) {
                   object["noteId"] = m.noteId;
                   object["anchor"] = m.anchor;
                   object["head"] = m.head;
                 },
                 [&](const HostMessage::FreezeForClose& m) {
                   object["requestId"] = m.requestId;
                   object["noteId"] = m.noteId;
                 },
                 [&](const HostMessage::Unfreeze& m) {
                   object["requestId"] = m.requestId;
                   object["noteId"] = m.noteId;
                 },
                 [&](const HostMessage::Focus&) {},
             },
             payload);
  return object;
}

}  // namespace ravo
