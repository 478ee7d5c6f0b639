#include "RavoNotes/Shell/UserDefaults.h"

#include <glib.h>

#include <memory>

#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo::app {
namespace {

constexpr const char* group = "Preferences";

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

}  // namespace

bool UserDefaults::boolean(const std::string& key, bool fallback) const {
  const std::optional<std::string> text = string(key);
  if (text == "true") return true;
  if (text == "false") return false;
  return fallback;
}

std::optional<std::string> MemoryUserDefaults::string(const std::string& key) const {
  auto found = values_.find(key);
  return found == values_.end() ? std::nullopt : std::optional(found->second);
}

KeyFileUserDefaults::KeyFileUserDefaults(std::filesystem::path path) : path_(std::move(path)) {
  KeyFile file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path_.c_str(), G_KEY_FILE_NONE, nullptr)) return;
  gsize count = 0;
  gchar** keys = g_key_file_get_keys(file.get(), group, &count, nullptr);
  for (gsize i = 0; keys && i < count; ++i) {
    gchar* value = g_key_file_get_string(file.get(), group, keys[i], nullptr);
    if (value) values_[keys[i]] = value;
    g_free(value);
  }
  g_strfreev(keys);
}

std::filesystem::path KeyFileUserDefaults::defaultPath(const std::map<std::string, std::string>& environment,
                                                       const std::string& bundleIdentifier) {
  std::filesystem::path config;
  if (auto found = environment.find("XDG_CONFIG_HOME");
      found != environment.end() && !found->second.empty() && found->second.front() == '/') {
    config = found->second;
  } else if (auto home = environment.find("HOME"); home != environment.end() && !home->second.empty()) {
    config = std::filesystem::path(home->second) / ".config";
  } else {
    config = std::filesystem::path(g_get_home_dir()) / ".config";
  }
  return config / bundleIdentifier / "preferences.ini";
}

std::optional<std::string> KeyFileUserDefaults::string(const std::string& key) const {
  auto found = values_.find(key);
  return found == values_.end() ? std::nullopt : std::optional(found->second);
}

void KeyFileUserDefaults::setString(const std::string& key, const std::string& value) {
  values_[key] = value;
  KeyFile file(g_key_file_new());
  for (const auto& [name, text] : values_) g_key_file_set_string(file.get(), group, name.c_str(), text.c_str());
  gsize length = 0;
  gchar* data = g_key_file_to_data(file.get(), &length, nullptr);
  try {
    fs::createPrivateDirectories(path_.parent_path());
    fs::writeFileAtomically(path_, std::string_view(data, length), 0600);
  } catch (const std::exception& error) {
    log::Logger("app").error(std::string("preferences not saved: ") + error.what());
  }
  g_free(data);
}

}  // namespace ravo::app
