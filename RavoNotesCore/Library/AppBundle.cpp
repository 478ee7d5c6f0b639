#include "RavoNotesCore/Library/AppBundle.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "RavoNotesCore/Library/AppIdentity.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo {
namespace {

// A resource file is a few hundred bytes; anything far larger is not one.
constexpr std::size_t maximumResourceSize = 1 << 20;

std::optional<nlohmann::json> objectMember(const nlohmann::json& document, const char* name) {
  if (!document.is_object()) return std::nullopt;
  auto found = document.find(name);
  if (found == document.end() || !found->is_object()) return std::nullopt;
  return *found;
}

std::filesystem::path executableFolder() {
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return executable.parent_path();
}

}  // namespace

AppBundle::AppBundle(std::optional<std::string> bundleIdentifier, std::optional<nlohmann::json> infoDictionary,
                     std::optional<nlohmann::json> entitlements)
    : bundleIdentifier_(std::move(bundleIdentifier)),
      infoDictionary_(std::move(infoDictionary)),
      entitlements_(std::move(entitlements)) {}

std::string AppBundle::builtBundleIdentifier() {
#if RAVO_BUILD_IDENTITY_DEV
  return std::string(AppIdentity::devBundleIdentifier);
#else
  return std::string(AppIdentity::productionBundleIdentifier);
#endif
}

std::filesystem::path AppBundle::mainResourcePath() {
  const char* named = std::getenv(fileEnvironmentKey);
  if (named != nullptr && *named != '\0') return named;
  std::filesystem::path folder = executableFolder();
  if (folder.empty()) return {};
  return folder / resourceFileName;
}

AppBundle AppBundle::fromFile(const std::filesystem::path& path) {
  std::optional<nlohmann::json> info;
  std::optional<nlohmann::json> entitlements;
  if (!path.empty()) {
    try {
      std::string text = fs::readFile(path);
      if (text.size() <= maximumResourceSize) {
        nlohmann::json document = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
        info = objectMember(document, "InfoDictionary");
        entitlements = objectMember(document, "Entitlements");
      }
    } catch (const std::system_error&) {
      // No resource file: every dictionary stays absent.
    }
  }
  return AppBundle(builtBundleIdentifier(), std::move(info), std::move(entitlements));
}

const AppBundle& AppBundle::main() {
  static const AppBundle bundle = fromFile(mainResourcePath());
  return bundle;
}

std::optional<nlohmann::json> AppBundle::entitlement(const std::string& name) const {
  if (!entitlements_) return std::nullopt;
  auto found = entitlements_->find(name);
  if (found == entitlements_->end()) return std::nullopt;
  return *found;
}

}  // namespace ravo
