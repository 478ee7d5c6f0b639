#pragma once
// Release switches that a build writes into its bundle's information
// dictionary (AppBundle): whether sync set-up is offered, whether iCloud sync
// is available and with which container, and the private sync server's host.
//
// A build that sets none of the keys has every switch off and an endpoint that
// never resolves, so a build can ship with sync hidden without a code change.
// Every malformed or missing value turns its feature off. All functions read
// the dictionary on each call, never fail and may be used from any thread.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace ravo {

class AppBundle;

struct ReleaseFeatures {
  ReleaseFeatures() = delete;

  using InfoDictionary = std::optional<nlohmann::json>;

  static constexpr std::string_view syncSetupInfoKey = "RAVONOTES_SyncSetupAvailable";
  static constexpr std::string_view iCloudSyncInfoKey = "RAVONOTES_ICloudSyncAvailable";
  static constexpr std::string_view cloudKitContainerInfoKey = "RAVONOTES_CloudKitContainer";
  static constexpr std::string_view privateSyncHostInfoKey = "RAVONOTES_PrivateSyncHost";

  // An https URL under the reserved ".invalid" top-level domain, which never resolves.
  [[nodiscard]] static const std::string& unconfiguredPrivateSyncEndpoint();

  // The switch under syncSetupInfoKey: a Boolean, or the text "YES" exactly.
  [[nodiscard]] static bool syncSetupAvailable(const InfoDictionary& infoDictionary);
  [[nodiscard]] static bool syncSetupAvailable(const AppBundle& bundle);

  // True only with a valid container and the iCloud switch on.
  [[nodiscard]] static bool cloudSyncAvailable(const InfoDictionary& infoDictionary);
  [[nodiscard]] static bool cloudSyncAvailable(const AppBundle& bundle);

  // The container identifier when it is valid: "iCloud." followed by at least
  // two dot-separated pieces of ASCII letters, digits and "-".
  [[nodiscard]] static std::optional<std::string> cloudKitContainer(const InfoDictionary& infoDictionary);
  [[nodiscard]] static std::optional<std::string> cloudKitContainer(const AppBundle& bundle);

  // "https://" followed by the configured host when it is two or more labels
  // of ASCII letters, digits and "-" joined by single dots; otherwise
  // unconfiguredPrivateSyncEndpoint(). Never absent.
  [[nodiscard]] static std::string privateSyncEndpoint(const InfoDictionary& infoDictionary);
  [[nodiscard]] static std::string privateSyncEndpoint(const AppBundle& bundle);
};

}  // namespace ravo
