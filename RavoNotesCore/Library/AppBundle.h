#pragma once
// The program's bundle resource: what a packaged build says about itself.
//
// A build installs one JSON file, "RavoNotes.bundle.json", beside its programs:
//
//   {
//     "InfoDictionary": { "RAVONOTES_SyncSetupAvailable": false, ... },
//     "Entitlements":   { "com.apple.application-identifier": "ABCDE12345.com..." }
//   }
//
// "InfoDictionary" holds the release switches and identifiers that readers look
// up by key; "Entitlements" holds what the signing identity grants the program.
// The environment variable RAVONOTES_BUNDLE_FILE may name another file.
// Nothing here fails: a missing or unreadable file, malformed JSON, or a member
// that is not an object simply leaves that dictionary absent, so every
// feature that depends on it is off.
//
// The bundle identifier is fixed when the program is built (the build
// identity), never read from the file, so no file can turn a production build
// into a dev build.
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace ravo {

class AppBundle {
 public:
  static constexpr const char* resourceFileName = "RavoNotes.bundle.json";
  static constexpr const char* fileEnvironmentKey = "RAVONOTES_BUNDLE_FILE";

  // The running program's bundle, read once on first use (thread-safe). The
  // returned reference lives for the whole process.
  [[nodiscard]] static const AppBundle& main();

  // Reads a bundle resource file; absent dictionaries when it cannot be read.
  [[nodiscard]] static AppBundle fromFile(const std::filesystem::path& path);

  AppBundle(std::optional<std::string> bundleIdentifier, std::optional<nlohmann::json> infoDictionary,
            std::optional<nlohmann::json> entitlements);

  [[nodiscard]] const std::optional<std::string>& bundleIdentifier() const { return bundleIdentifier_; }
  // A JSON object, or absent.
  [[nodiscard]] const std::optional<nlohmann::json>& infoDictionary() const { return infoDictionary_; }
  // The value of one entitlement, or absent.
  [[nodiscard]] std::optional<nlohmann::json> entitlement(const std::string& name) const;

  // The bundle identifier this program was built with.
  [[nodiscard]] static std::string builtBundleIdentifier();
  // Where main() looks for its resource file: $RAVONOTES_BUNDLE_FILE when set
  // and not empty, else the file beside the running executable.
  [[nodiscard]] static std::filesystem::path mainResourcePath();

 private:
  std::optional<std::string> bundleIdentifier_;
  std::optional<nlohmann::json> infoDictionary_;
  std::optional<nlohmann::json> entitlements_;
};

}  // namespace ravo
