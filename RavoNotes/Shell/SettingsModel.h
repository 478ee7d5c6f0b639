#pragma once
// The library-wide settings as the application's windows and menus see
// them: the current snapshot, published to observers when it really
// changes, and the typed writers through which every change the application
// makes goes. A writer stores the one value, reads the whole snapshot back
// and publishes it; a failure is logged ("setting <name> not saved: ...")
// and leaves the snapshot as it was. No error reaches the caller.
//
// Threads: main loop only; writes and reads block on the database.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "RavoNotesCore/Queries/TagSortOrder.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo::app {

class SettingsModel {
 public:
  // Reads the first snapshot (the defaults when that read fails, logged).
  explicit SettingsModel(Settings settings);

  [[nodiscard]] const Settings::Snapshot& snapshot() const { return snapshot_; }
  // Called after every change of the snapshot, in registration order.
  void onChange(std::function<void(const Settings::Snapshot&)> observer) { observers_.push_back(std::move(observer)); }
  // Stores a snapshot: silently when it equals the current one.
  void setSnapshot(const Settings::Snapshot& snapshot);
  // Reads the snapshot again (after changes made elsewhere).
  void refresh();

  // The typed writers.
  void setString(const SettingKey<std::string>& key, const std::string& value) { write(key, value); }
  void setBool(const SettingKey<bool>& key, bool value) { write(key, value); }
  void setTagSortOrder(const SettingKey<TagSortOrder>& key, TagSortOrder value) { write(key, value); }
  void setTagPosition(const SettingKey<TagPosition>& key, TagPosition value) { write(key, value); }
  void setAppearanceMode(const SettingKey<AppearanceMode>& key, AppearanceMode value) { write(key, value); }
  void setNoteSort(const SettingKey<NoteSort>& key, NoteSort value) { write(key, value); }
  void setDouble(const SettingKey<double>& key, double value) { write(key, value); }
  void setTypography(const SettingKey<TypographySettings>& key, const TypographySettings& value) { write(key, value); }

 private:
  template <typename Value>
  void write(const SettingKey<Value>& key, const Value& value) {
    Settings::Snapshot fresh;
    try {
      settings_.set(key, value);
      fresh = settings_.snapshot();
    } catch (const std::exception& error) {
      log::Logger("app").error("setting " + key.name + " not saved: " + error.what());
      return;
    }
    setSnapshot(fresh);
  }

  Settings settings_;
  Settings::Snapshot snapshot_{};
  std::vector<std::function<void(const Settings::Snapshot&)>> observers_;
};

}  // namespace ravo::app
