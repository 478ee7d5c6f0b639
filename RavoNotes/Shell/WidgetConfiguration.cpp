#include "RavoNotes/Shell/WidgetConfiguration.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo::app {
namespace {

constexpr std::size_t maxPartBytes = 256;
const std::string unavailableNote = "Unavailable Note";
const std::string unavailableList = "Unavailable List";

std::optional<std::pair<std::string, std::string>> cutAtFirstColon(std::string_view id) {
  const std::size_t colon = id.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  return std::pair(std::string(id.substr(0, colon)), std::string(id.substr(colon + 1)));
}

bool isAcceptablePart(const std::string& part) {
  return part.size() <= maxPartBytes && part.find('\0') == std::string::npos;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// The card of a pinned-note entity: none for a redacted snapshot, another
// library, or a note neither configured nor pinned.
const WidgetSnapshotSummary::Card* pinnedNote(const WidgetSnapshotSummary& snapshot, std::string_view entityID) {
  const auto parts = cutAtFirstColon(entityID);
  if (snapshot.redacted || !parts || parts->first != snapshot.libraryID) return nullptr;
  for (const auto* cards : {&snapshot.configuredPins, &snapshot.pinned}) {
    for (const auto& card : *cards) {
      if (card.id == parts->second) return &card;
    }
  }
  return nullptr;
}

}  // namespace

namespace widget_ids {

std::optional<std::string> checkedNoteEntityID(std::string_view id) {
  const auto parts = cutAtFirstColon(id);
  if (!parts || parts->first.empty() || parts->second.empty()) return std::nullopt;
  if (!isAcceptablePart(parts->first) || !isAcceptablePart(parts->second)) return std::nullopt;
  return std::string(id);
}

std::optional<std::pair<std::string, std::string>> splitTagEntityID(std::string_view id) {
  auto parts = cutAtFirstColon(id);
  if (!parts || parts->first.empty()) return std::nullopt;
  if (!isAcceptablePart(parts->first) || !isAcceptablePart(parts->second)) return std::nullopt;
  return parts;
}

std::optional<std::pair<std::string, std::string>> splitSelectedNoteID(std::string_view id) {
  while (!id.empty() && id.front() == ':') id.remove_prefix(1);
  auto parts = cutAtFirstColon(id);
  if (!parts || parts->first.empty() || parts->second.empty()) return std::nullopt;
  return parts;
}

std::optional<std::pair<std::string, std::optional<std::string>>> splitSelectedListID(std::string_view id) {
  auto parts = cutAtFirstColon(id);
  if (!parts) return std::nullopt;
  std::optional<std::string> tag;
  if (!parts->second.empty()) tag = parts->second;
  return std::pair(parts->first, tag);
}

}  // namespace widget_ids

std::vector<NoteWidgetEntity> NoteWidgetQuery::entities(const std::vector<std::string>& ids,
                                                        const std::optional<WidgetSnapshotSummary>& snapshot) {
  std::vector<NoteWidgetEntity> out;
  for (const std::string& id : ids) {
    if (!widget_ids::checkedNoteEntityID(id)) continue;
    const WidgetSnapshotSummary::Card* card = snapshot ? pinnedNote(*snapshot, id) : nullptr;
    out.push_back({id, card ? card->title : unavailableNote});
  }
  return out;
}

std::vector<NoteWidgetEntity> NoteWidgetQuery::suggestedEntities(const std::optional<WidgetSnapshotSummary>& snapshot) {
  std::vector<NoteWidgetEntity> out;
  if (!snapshot || snapshot->redacted) return out;
  for (std::size_t i = 0; i < snapshot->pinned.size() && i < maxSuggestions; ++i) {
    out.push_back({snapshot->libraryID + ":" + snapshot->pinned[i].id, snapshot->pinned[i].title});
  }
  return out;
}

std::vector<TagWidgetEntity> TagWidgetQuery::entities(const std::vector<std::string>& ids,
                                                      const std::optional<WidgetSnapshotSummary>& snapshot) {
  std::vector<TagWidgetEntity> out;
  for (const std::string& id : ids) {
    const auto parts = widget_ids::splitTagEntityID(id);
    if (!parts) continue;
    std::string title = unavailableList;
    if (snapshot && !snapshot->redacted && parts->first == snapshot->libraryID) {
      if (parts->second.empty()) {
        title = "Inbox";
      } else if (contains(snapshot->configuredTags, parts->second) || contains(snapshot->tags, parts->second)) {
        title = "#" + parts->second;
      }
    }
    out.push_back({id, title});
  }
  return out;
}

std::vector<TagWidgetEntity> TagWidgetQuery::suggestedEntities(const std::optional<WidgetSnapshotSummary>& snapshot) {
  std::vector<TagWidgetEntity> out;
  if (!snapshot || snapshot->redacted) return out;
  out.push_back({snapshot->libraryID + ":", "Inbox"});
  for (const std::string& tag : snapshot->tags) out.push_back({snapshot->libraryID + ":" + tag, "#" + tag});
  return out;
}

MobileWidgetSelections MobileWidgetSelections::of(const std::vector<WidgetConfiguration>& widgets,
                                                  const std::string& libraryID) {
  MobileWidgetSelections selections;
  for (const WidgetConfiguration& widget : widgets) {
    if (widget.note) {
      const auto parts = widget_ids::splitSelectedNoteID(widget.note->id);
      if (parts && parts->first == libraryID) selections.notes.insert(parts->second);
    }
    if (widget.list) {
      const auto parts = widget_ids::splitSelectedListID(widget.list->id);
      if (parts && parts->first == libraryID && parts->second) selections.tags.insert(*parts->second);
    }
  }
  return selections;
}

std::vector<WidgetConfiguration> MobileWidgetSelections::readConfigurations(const std::filesystem::path& file) {
  std::string text;
  try {
    text = fs::readFile(file);
  } catch (const std::system_error& error) {
    if (error.code() == std::errc::no_such_file_or_directory) return {};
    throw std::runtime_error(std::string("the widget configurations could not be read: ") + error.what());
  }
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (json.is_discarded() || !json.is_object()) throw std::runtime_error("the widget configurations are not JSON");
  std::vector<WidgetConfiguration> widgets;
  const auto list = json.find("widgets");
  if (list == json.end() || !list->is_array()) return widgets;
  auto entity = [](const nlohmann::json& widget,
                   const char* key) -> std::optional<std::pair<std::string, std::string>> {
    const auto found = widget.find(key);
    if (found == widget.end() || !found->is_object()) return std::nullopt;
    const auto id = found->find("id");
    if (id == found->end() || !id->is_string()) return std::nullopt;
    const auto title = found->find("title");
    return std::pair(id->get<std::string>(),
                     title != found->end() && title->is_string() ? title->get<std::string>() : "");
  };
  for (const nlohmann::json& widget : *list) {
    if (!widget.is_object()) continue;
    const auto kind = widget.find("configuration");
    if (kind == widget.end() || !kind->is_string()) continue;
    WidgetConfiguration configuration;
    if (*kind == "PinnedNoteConfiguration") {
      if (auto note = entity(widget, "note")) configuration.note = NoteWidgetEntity{note->first, note->second};
    } else if (*kind == "NoteListConfiguration") {
      if (auto tag = entity(widget, "list")) configuration.list = TagWidgetEntity{tag->first, tag->second};
    } else {
      continue;
    }
    widgets.push_back(std::move(configuration));
  }
  return widgets;
}

}  // namespace ravo::app
