#pragma once
// The application's own preferences (not the library's): small typed values
// under text keys, such as "showsFormattingBar" or
// "WhatsNew.lastLaunchedVersion".
//
// KeyFileUserDefaults keeps them in one key file,
// "$XDG_CONFIG_HOME/<bundle id>/preferences.ini" (~/.config without the
// variable), group "Preferences"; every change is written at once under a
// temporary name, flushed and renamed. A missing or unreadable file reads as
// no values; a failed write is logged and keeps the value in memory.
//
// Threads: main loop only.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace ravo::app {

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;
  [[nodiscard]] virtual std::optional<std::string> string(const std::string& key) const = 0;
  virtual void setString(const std::string& key, const std::string& value) = 0;
  // "true" or "false"; anything else reads as `fallback`.
  [[nodiscard]] bool boolean(const std::string& key, bool fallback) const;
  void setBoolean(const std::string& key, bool value) { setString(key, value ? "true" : "false"); }
};

// In memory only, for tests and the test host.
class MemoryUserDefaults final : public UserDefaults {
 public:
  [[nodiscard]] std::optional<std::string> string(const std::string& key) const override;
  void setString(const std::string& key, const std::string& value) override { values_[key] = value; }

 private:
  std::map<std::string, std::string> values_;
};

class KeyFileUserDefaults final : public UserDefaults {
 public:
  // Reads the file at `path` (not created until the first change).
  explicit KeyFileUserDefaults(std::filesystem::path path);
  // The file for this environment and bundle identifier.
  [[nodiscard]] static std::filesystem::path defaultPath(const std::map<std::string, std::string>& environment,
                                                         const std::string& bundleIdentifier);

  [[nodiscard]] std::optional<std::string> string(const std::string& key) const override;
  void setString(const std::string& key, const std::string& value) override;

 private:
  std::filesystem::path path_;
  std::map<std::string, std::string> values_;
};

}  // namespace ravo::app
