#pragma once
// Which build is running (production or dev) and every identifier derived
// from it: bundle identifiers, display and library folder names, the
// developer-team prefix with the group and secret-store access groups formed
// from it, URL schemes and secret-store service names.
//
// The two builds differ only in these identifiers, so that each keeps its own
// library folder, shared container, secrets and URL schemes. The identity is
// fixed when the program is built (its bundle identifier).
//
// Every member is synchronous, never fails and may be used from any thread.
#include <array>
#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

class AppIdentity {
 public:
  enum Value { production, dev };

  constexpr AppIdentity(Value value) : value_(value) {}  // NOLINT(google-explicit-constructor)

  static constexpr std::string_view productionBundleIdentifier = "com.quartzfieldhen.ravonotes";
  static constexpr std::string_view devBundleIdentifier = "com.quartzfieldhen.ravonotes.dev";
  // Information-dictionary key that may name the developer team prefix.
  static constexpr std::string_view teamInfoKey = "RAVONOTES_TeamID";
  // Team prefix used when no valid one can be found.
  static constexpr std::string_view fallbackTeamPrefix = "T7VK2M9QRW";
  static constexpr std::string_view syncKeychainService = "com.quartzfieldhen.ravonotes.sync";
  static constexpr std::string_view vaultKeychainService = "com.quartzfieldhen.ravonotes.note-vault";

  // production, dev.
  static const std::array<AppIdentity, 2> allCases;

  // Exactly "production" or "dev" (case-sensitive); none for any other text.
  [[nodiscard]] static std::optional<AppIdentity> fromRawValue(std::string_view rawValue);
  [[nodiscard]] std::string_view rawValue() const;
  [[nodiscard]] constexpr Value value() const { return value_; }

  // The identity of the running process, worked out on each use.
  [[nodiscard]] static AppIdentity current();
  // dev for the dev bundle identifier and identifiers that extend it after a
  // "."; production for everything else, including no identifier.
  [[nodiscard]] static AppIdentity identity(const std::optional<std::string>& bundleIdentifier);

  // The developer-team prefix of the running process: computed once from the
  // signed application identifier and the main bundle's information
  // dictionary, then kept for the life of the process.
  [[nodiscard]] static const std::string& teamPrefix();
  // The rule behind teamPrefix(): the part before the first "." of a text
  // signed identifier when it is ten upper-case ASCII letters or digits, else
  // a text value of that shape under teamInfoKey, else fallbackTeamPrefix.
  [[nodiscard]] static std::string teamPrefix(const std::optional<nlohmann::json>& signedApplicationIdentifier,
                                              const std::optional<nlohmann::json>& infoDictionary);

  [[nodiscard]] std::string bundleIdentifier() const;
  [[nodiscard]] std::string shareExtensionBundleIdentifier() const;
  [[nodiscard]] std::string displayName() const;
  // Name of the library folder under the user's application-data folder; equals displayName().
  [[nodiscard]] std::string libraryFolderName() const;
  [[nodiscard]] std::string appGroupIdentifier() const;
  [[nodiscard]] std::string keychainAccessGroup() const;
  // The same for a team prefix given by the caller (not checked).
  [[nodiscard]] std::string appGroupIdentifier(std::string_view team) const;
  [[nodiscard]] std::string keychainAccessGroup(std::string_view team) const;
  // Primary scheme first, then the legacy one.
  [[nodiscard]] std::vector<std::string> urlSchemes() const;

  friend constexpr bool operator==(AppIdentity a, AppIdentity b) { return a.value_ == b.value_; }

 private:
  Value value_;
};

}  // namespace ravo

template <>
struct std::hash<ravo::AppIdentity> {
  std::size_t operator()(ravo::AppIdentity identity) const noexcept {
    return std::hash<std::string_view>{}(identity.rawValue());
  }
};
