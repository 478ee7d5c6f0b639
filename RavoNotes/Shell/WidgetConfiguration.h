#pragma once
// How the desktop widgets are configured: the pinned-note widget shows one
// chosen note, the note-list widget one tag or the Inbox. The widget reader
// (`ravonotes-widget`) and the application declare the same types, so the
// application can read back which notes and tags the installed widgets show.
//
// Entity identifiers carry the library id ("<library id>:<note id>",
// "<library id>:<tag>", an empty tag meaning the Inbox), so a widget made
// while another library was open resolves to an unavailable entity instead
// of a wrong note. The queries answer from the published widget snapshot
// only (never from the database); a redacted snapshot (the application lock
// is on) reveals no title or tag.
//
// The widget reader keeps its widgets' configurations in one JSON file:
//   {"widgets": [{"configuration": "PinnedNoteConfiguration",
//                 "note": {"id": "<library>:<note>", "title": "..."}},
//                {"configuration": "NoteListConfiguration",
//                 "list": {"id": "<library>:<tag>", "title": "..."}}]}
//
// Threads: plain values and functions; any thread.
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravo::app {

// What the queries read of the widget snapshot.
struct WidgetSnapshotSummary {
  struct Card {
    std::string id;
    std::string title;
  };
  std::string libraryID;
  bool redacted = false;
  std::vector<Card> pinned;          // in their order
  std::vector<Card> configuredPins;  // notes the widgets were configured with
  std::vector<std::string> tags;     // without "#"
  std::vector<std::string> configuredTags;
};

struct NoteWidgetEntity {
  std::string id;
  std::string title;
  // The title, or "Untitled Note" for an empty one.
  [[nodiscard]] std::string displayTitle() const { return title.empty() ? "Untitled Note" : title; }
  friend bool operator==(const NoteWidgetEntity&, const NoteWidgetEntity&) = default;
};

struct TagWidgetEntity {
  std::string id;
  std::string title;
  friend bool operator==(const TagWidgetEntity&, const TagWidgetEntity&) = default;
};

// The identifier rules; each cuts once, at the first ":" (the selected-note
// rule skips leading colons first), keeping further colons in the second part.
namespace widget_ids {
// Two non-empty parts of at most 256 bytes without U+0000: the identifier.
[[nodiscard]] std::optional<std::string> checkedNoteEntityID(std::string_view id);
// A non-empty library part; the tag part may be empty (the Inbox).
[[nodiscard]] std::optional<std::pair<std::string, std::string>> splitTagEntityID(std::string_view id);
[[nodiscard]] std::optional<std::pair<std::string, std::string>> splitSelectedNoteID(std::string_view id);
// The tag is none for the Inbox.
[[nodiscard]] std::optional<std::pair<std::string, std::optional<std::string>>> splitSelectedListID(
    std::string_view id);
}  // namespace widget_ids

struct NoteWidgetQuery {
  static constexpr std::size_t maxSuggestions = 200;
  [[nodiscard]] static std::vector<NoteWidgetEntity> entities(const std::vector<std::string>& ids,
                                                              const std::optional<WidgetSnapshotSummary>& snapshot);
  [[nodiscard]] static std::vector<NoteWidgetEntity> suggestedEntities(
      const std::optional<WidgetSnapshotSummary>& snapshot);
};

struct TagWidgetQuery {
  [[nodiscard]] static std::vector<TagWidgetEntity> entities(const std::vector<std::string>& ids,
                                                             const std::optional<WidgetSnapshotSummary>& snapshot);
  [[nodiscard]] static std::vector<TagWidgetEntity> suggestedEntities(
      const std::optional<WidgetSnapshotSummary>& snapshot);
};

// One installed widget's configuration.
struct WidgetConfiguration {
  std::optional<NoteWidgetEntity> note;  // a PinnedNoteConfiguration's `note`
  std::optional<TagWidgetEntity> list;   // a NoteListConfiguration's `list`
};

struct MobileWidgetSelections {
  std::set<std::string> notes;
  std::set<std::string> tags;

  // The notes and tags of `libraryID` that the widgets show; an Inbox
  // choice adds nothing.
  [[nodiscard]] static MobileWidgetSelections of(const std::vector<WidgetConfiguration>& widgets,
                                                 const std::string& libraryID);
  // Reads the widget reader's configuration file; throws std::runtime_error
  // when it exists but cannot be read. A missing file: no widgets.
  [[nodiscard]] static std::vector<WidgetConfiguration> readConfigurations(const std::filesystem::path& file);

  friend bool operator==(const MobileWidgetSelections&, const MobileWidgetSelections&) = default;
};

}  // namespace ravo::app
