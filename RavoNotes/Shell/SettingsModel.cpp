#include "RavoNotes/Shell/SettingsModel.h"

namespace ravo::app {

SettingsModel::SettingsModel(Settings settings) : settings_(std::move(settings)) {
  try {
    snapshot_ = settings_.snapshot();
  } catch (const std::exception& error) {
    snapshot_ = Settings::Snapshot::defaults();
    log::Logger("app").error(std::string("settings could not be read: ") + error.what());
  }
}

void SettingsModel::setSnapshot(const Settings::Snapshot& snapshot) {
  if (snapshot == snapshot_) return;
  snapshot_ = snapshot;
  // A copy: an observer may register another.
  const auto observers = observers_;
  for (const auto& observer : observers) observer(snapshot_);
}

void SettingsModel::refresh() {
  try {
    setSnapshot(settings_.snapshot());
  } catch (const std::exception& error) {
    log::Logger("app").error(std::string("settings could not be read: ") + error.what());
  }
}

}  // namespace ravo::app
