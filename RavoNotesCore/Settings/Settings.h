#pragma once
// The library-wide settings: one row per key in table `setting`, the value
// the JSON text of the key's value (SettingKey.h). Every program that opens
// the library sees the same values, and they move with the library.
//
// Settings is a small value over the library's AppDatabase and caches
// nothing: every read goes to the database, so copies on any thread see the
// same rows. It offers:
//  - value()/set(): generic, for any key; they raise their failures;
//  - typed getters and setters for the most used keys, which never raise: a
//    failed read gives the key's default and a failed write is dropped, both
//    logged (category "store");
//  - snapshot(): one consistent read of the nineteen SettingsSnapshot fields;
//  - observe(): snapshots after every commit of this process's pool that
//    touched `setting`, equal ones swallowed.
// A settings write posts no cross-process change notification. Reading never
// creates, changes or deletes a row.
//
// Thread-safety: every member may be used from any thread; all except
// observe() block for one database access.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Database/ObservationToken.h"
#include "RavoNotesCore/Settings/SettingKey.h"
#include "RavoNotesCore/Settings/SettingsSnapshot.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo {

namespace settings_detail {
const log::Logger& storeLogger();
std::string decodingProblem(std::string_view text);
void logUndecodable(const std::string& key, std::string_view text);
std::optional<std::string> storedText(Database& db, const std::string& key);
void storeText(Database& db, const std::string& key, const std::string& text);
}  // namespace settings_detail

// The value of a key inside a database access the caller already holds: the
// stored value, or the key's default when there is no row or the row does
// not decode (logged; the row stays). Raises DatabaseError.
template <typename Value>
[[nodiscard]] Value settingValue(const SettingKey<Value>& key, Database& db) {
  std::optional<std::string> text = settings_detail::storedText(db, key.name);
  if (!text) return key.defaultValue;
  if (std::optional<Value> value = key.decode(*text)) return *std::move(value);
  settings_detail::logUndecodable(key.name, *text);
  return key.defaultValue;
}

class Settings {
 public:
  using Snapshot = SettingsSnapshot;

  explicit Settings(AppDatabase db) : db_(std::move(db)) {}

  [[nodiscard]] const AppDatabase& db() const { return db_; }

  // Allowed values of the two delay settings, in seconds.
  static constexpr std::array<std::int64_t, 5> noteRelockDelayOptions = settingDelayOptions;
  static constexpr std::array<std::int64_t, 5> appLockDelayOptions = settingDelayOptions;

  // ----- Generic ---------------------------------------------------------------
  // One read transaction. Raises DatabaseError.
  template <typename Value>
  [[nodiscard]] Value value(const SettingKey<Value>& key) const {
    return db_.pool()->read([&](Database& db) { return settingValue(key, db); });
  }
  // Encodes, then upserts the row in one write transaction. Raises
  // SettingsError (nothing written) or DatabaseError (rolled back).
  template <typename Value>
  void set(const SettingKey<Value>& key, const Value& value) const {
    std::string text = key.encode(value);
    db_.pool()->write([&](Database& db) { settings_detail::storeText(db, key.name, text); });
  }

  // ----- Snapshot and observation ----------------------------------------------
  // The nineteen fields in one read transaction. Raises DatabaseError.
  [[nodiscard]] Snapshot snapshot() const;
  // Delivers the current snapshot, then a new one after each commit through
  // this library's pool that touched `setting` and changed the snapshot.
  // Values reach onChange through the executor (which must outlive the
  // token), in order. A read failure goes to onError and ends the sequence.
  // Writes of other processes do not wake it. Cancel or drop the token to stop.
  [[nodiscard]] ObservationToken observe(std::shared_ptr<Executor> executor,
                                         std::function<void(const Snapshot&)> onChange,
                                         std::function<void(std::exception_ptr)> onError) const;

  // ----- Typed settings (never raise) ------------------------------------------
  [[nodiscard]] bool hideMarkdown() const { return typed(SettingKeys::hideMarkdown()); }
  void setHideMarkdown(bool value) const { setTyped(SettingKeys::hideMarkdown(), value); }
  [[nodiscard]] TagPosition tagPosition() const { return typed(SettingKeys::tagPosition()); }
  void setTagPosition(TagPosition value) const { setTyped(SettingKeys::tagPosition(), value); }
  [[nodiscard]] NoteSort noteSort() const { return typed(SettingKeys::noteSort()); }
  void setNoteSort(NoteSort value) const { setTyped(SettingKeys::noteSort(), value); }
  [[nodiscard]] bool showNoteCounts() const { return typed(SettingKeys::showNoteCounts()); }
  void setShowNoteCounts(bool value) const { setTyped(SettingKeys::showNoteCounts(), value); }
  [[nodiscard]] bool autocomplete() const { return typed(SettingKeys::autocomplete()); }
  void setAutocomplete(bool value) const { setTyped(SettingKeys::autocomplete(), value); }
  [[nodiscard]] bool autoSortTodos() const { return typed(SettingKeys::autoSortTodos()); }
  void setAutoSortTodos(bool value) const { setTyped(SettingKeys::autoSortTodos(), value); }
  [[nodiscard]] bool showHeadingLevels() const { return typed(SettingKeys::showHeadingLevels()); }
  void setShowHeadingLevels(bool value) const { setTyped(SettingKeys::showHeadingLevels(), value); }
  [[nodiscard]] bool typewriterMode() const { return typed(SettingKeys::typewriterMode()); }
  void setTypewriterMode(bool value) const { setTyped(SettingKeys::typewriterMode(), value); }
  [[nodiscard]] bool keepTagsOnExport() const { return typed(SettingKeys::keepTagsOnExport()); }
  void setKeepTagsOnExport(bool value) const { setTyped(SettingKeys::keepTagsOnExport(), value); }
  [[nodiscard]] AppearanceMode appearanceMode() const { return typed(SettingKeys::appearanceMode()); }
  void setAppearanceMode(AppearanceMode value) const { setTyped(SettingKeys::appearanceMode(), value); }
  [[nodiscard]] std::string lightTheme() const { return typed(SettingKeys::lightTheme()); }
  void setLightTheme(const std::string& value) const { setTyped(SettingKeys::lightTheme(), value); }
  [[nodiscard]] std::string darkTheme() const { return typed(SettingKeys::darkTheme()); }
  void setDarkTheme(const std::string& value) const { setTyped(SettingKeys::darkTheme(), value); }
  [[nodiscard]] TypographySettings typography() const { return typed(SettingKeys::typography()); }
  void setTypography(const TypographySettings& value) const { setTyped(SettingKeys::typography(), value); }
  [[nodiscard]] double editorZoom() const { return typed(SettingKeys::editorZoom()); }
  void setEditorZoom(double value) const { setTyped(SettingKeys::editorZoom(), value); }
  [[nodiscard]] bool hideSubtagNotes() const { return typed(SettingKeys::hideSubtagNotes()); }
  void setHideSubtagNotes(bool value) const { setTyped(SettingKeys::hideSubtagNotes(), value); }
  [[nodiscard]] bool hideAttachmentPreviews() const { return typed(SettingKeys::hideAttachmentPreviews()); }
  void setHideAttachmentPreviews(bool value) const { setTyped(SettingKeys::hideAttachmentPreviews(), value); }
  [[nodiscard]] bool useTouchIDForNotes() const { return typed(SettingKeys::useTouchIDForNotes()); }
  void setUseTouchIDForNotes(bool value) const { setTyped(SettingKeys::useTouchIDForNotes(), value); }
  [[nodiscard]] bool appLockEnabled() const { return typed(SettingKeys::appLockEnabled()); }
  void setAppLockEnabled(bool value) const { setTyped(SettingKeys::appLockEnabled(), value); }
  // The two delays read as their default when the stored value is not one of
  // the options, and a value outside the options is dropped without a write.
  [[nodiscard]] std::int64_t noteRelockDelay() const;
  void setNoteRelockDelay(std::int64_t seconds) const;
  [[nodiscard]] std::int64_t appLockDelay() const;
  void setAppLockDelay(std::int64_t seconds) const;

 private:
  template <typename Value>
  Value typed(const SettingKey<Value>& key) const {
    try {
      return value(key);
    } catch (const std::exception& error) {
      settings_detail::storeLogger().error("setting " + key.name +
                                           " unreadable, using default: " + log::privateValue(error.what()));
      return key.defaultValue;
    }
  }
  template <typename Value>
  void setTyped(const SettingKey<Value>& key, const Value& newValue) const {
    try {
      set(key, newValue);
    } catch (const std::exception& error) {
      settings_detail::storeLogger().error("setting " + key.name + " not saved: " + log::privateValue(error.what()));
    }
  }

  AppDatabase db_;
};

}  // namespace ravo
