#pragma once
// One consistent read of the nineteen settings the editor, the appearance code
// and the settings window work from (Settings::snapshot()). Each field is read
// under the key named as the field, with that key's default.
#include <string>

#include "RavoNotesCore/Settings/SettingKey.h"

namespace ravo {

struct SettingsSnapshot {
  bool hideMarkdown;
  TagPosition tagPosition;
  NoteSort noteSort;
  bool showNoteCounts;
  std::string bearCLIPath;
  bool pullFromBearAtLaunch;
  bool autocomplete;
  bool autoSortTodos;
  bool showHeadingLevels;
  std::string startNoteTemplate;
  bool typewriterMode;
  bool keepTagsOnExport;
  AppearanceMode appearanceMode;
  std::string lightTheme;
  std::string darkTheme;
  TypographySettings typography;
  double editorZoom;
  bool hideSubtagNotes;
  bool hideAttachmentPreviews;

  friend bool operator==(const SettingsSnapshot&, const SettingsSnapshot&) = default;

  // Reads every field in declaration order through `read`, a callable that
  // takes a SettingKey<T> and returns its T (and may throw, ending the read).
  template <typename Read>
  static SettingsSnapshot read(Read&& read) {
    SettingsSnapshot s{};
    s.hideMarkdown = read(SettingKeys::hideMarkdown());
    s.tagPosition = read(SettingKeys::tagPosition());
    s.noteSort = read(SettingKeys::noteSort());
    s.showNoteCounts = read(SettingKeys::showNoteCounts());
    s.bearCLIPath = read(SettingKeys::bearCLIPath());
    s.pullFromBearAtLaunch = read(SettingKeys::pullFromBearAtLaunch());
    s.autocomplete = read(SettingKeys::autocomplete());
    s.autoSortTodos = read(SettingKeys::autoSortTodos());
    s.showHeadingLevels = read(SettingKeys::showHeadingLevels());
    s.startNoteTemplate = read(SettingKeys::startNoteTemplate());
    s.typewriterMode = read(SettingKeys::typewriterMode());
    s.keepTagsOnExport = read(SettingKeys::keepTagsOnExport());
    s.appearanceMode = read(SettingKeys::appearanceMode());
    s.lightTheme = read(SettingKeys::lightTheme());
    s.darkTheme = read(SettingKeys::darkTheme());
    s.typography = read(SettingKeys::typography());
    s.editorZoom = read(SettingKeys::editorZoom());
    s.hideSubtagNotes = read(SettingKeys::hideSubtagNotes());
    s.hideAttachmentPreviews = read(SettingKeys::hideAttachmentPreviews());
    return s;
  }

  // Every field at its key's default: what readers fall back to when a
  // snapshot cannot be read.
  [[nodiscard]] static SettingsSnapshot defaults() {
    return read([](const auto& key) { return key.defaultValue; });
  }
};

}  // namespace ravo
