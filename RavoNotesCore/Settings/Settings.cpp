#include "RavoNotesCore/Settings/Settings.h"

#include <algorithm>
#include <atomic>

#include "RavoNotesCore/Database/ValueObservation.h"

namespace ravo {
namespace settings_detail {

const log::Logger& storeLogger() {
  static const log::Logger logger("store");
  return logger;
}

std::string decodingProblem(std::string_view text) {
  if (!parseSettingJSON(text)) return "the stored text is not valid JSON";
  return "the stored JSON does not have the setting's type";
}

void logUndecodable(const std::string& key, std::string_view text) {
  storeLogger().error("setting " + key + " undecodable, using default: " + log::privateValue(decodingProblem(text)));
}

std::optional<std::string> storedText(Database& db, const std::string& key) {
  return db.fetchValue<std::string>("SELECT value FROM setting WHERE key = ?", {key});
}

void storeText(Database& db, const std::string& key, const std::string& text) {
  db.execute("INSERT INTO setting (key, value) VALUES (?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {key, text});
}

}  // namespace settings_detail

namespace {

bool isDelayOption(std::int64_t seconds) {
  return std::find(settingDelayOptions.begin(), settingDelayOptions.end(), seconds) != settingDelayOptions.end();
}

SettingsSnapshot readSnapshot(Database& db) {
  return SettingsSnapshot::read([&](const auto& key) { return settingValue(key, db); });
}

}  // namespace

Settings::Snapshot Settings::snapshot() const {
  return db_.pool()->read([](Database& db) { return readSnapshot(db); });
}

ObservationToken Settings::observe(std::shared_ptr<Executor> executor, std::function<void(const Snapshot&)> onChange,
                                   std::function<void(std::exception_ptr)> onError) const {
  // A failure ends the sequence: nothing is delivered after it.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  return ValueObservation<Snapshot>([](Database& db) { return readSnapshot(db); })
      .removeDuplicates()
      .start(
          db_.pool(), std::move(executor),
          [ended, onChange = std::move(onChange)](const Snapshot& snapshot) {
            if (!*ended && onChange) onChange(snapshot);
          },
          [ended, onError = std::move(onError)](std::exception_ptr error) {
            if (ended->exchange(true)) return;
            if (onError) onError(error);
          },
          FirstValueDelivery::scheduled);
}

std::int64_t Settings::noteRelockDelay() const {
  std::int64_t seconds = typed(SettingKeys::noteRelockDelay());
  return isDelayOption(seconds) ? seconds : SettingKeys::noteRelockDelay().defaultValue;
}

void Settings::setNoteRelockDelay(std::int64_t seconds) const {
  if (isDelayOption(seconds)) setTyped(SettingKeys::noteRelockDelay(), seconds);
}

std::int64_t Settings::appLockDelay() const {
  std::int64_t seconds = typed(SettingKeys::appLockDelay());
  return isDelayOption(seconds) ? seconds : SettingKeys::appLockDelay().defaultValue;
}

void Settings::setAppLockDelay(std::int64_t seconds) const {
  if (isDelayOption(seconds)) setTyped(SettingKeys::appLockDelay(), seconds);
}

}  // namespace ravo
