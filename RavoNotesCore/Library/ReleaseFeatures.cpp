#include "RavoNotesCore/Library/ReleaseFeatures.h"

#include "RavoNotesCore/Library/AppBundle.h"

namespace ravo {
namespace {

const nlohmann::json* member(const ReleaseFeatures::InfoDictionary& info, std::string_view key) {
  if (!info || !info->is_object()) return nullptr;
  auto found = info->find(std::string(key));
  return found == info->end() ? nullptr : &*found;
}

// Text "YES" exactly, or a value that stands for a Boolean (true/false, or a
// number that is exactly 0 or 1, as a property list's numbers bridge).
bool switchValue(const ReleaseFeatures::InfoDictionary& info, std::string_view key) {
  const nlohmann::json* value = member(info, key);
  if (value == nullptr) return false;
  if (value->is_string()) return value->get_ref<const std::string&>() == "YES";
  if (value->is_boolean()) return value->get<bool>();
  if (value->is_number()) {
    double number = value->get<double>();
    if (number == 1) return true;
    return false;
  }
  return false;
}

std::optional<std::string> textValue(const ReleaseFeatures::InfoDictionary& info, std::string_view key) {
  const nlohmann::json* value = member(info, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

bool isLabelCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Pieces cut at every ".", empty pieces kept; at least two, each non-empty
// and made only of ASCII letters, digits and "-".
bool isDottedLabels(std::string_view text) {
  std::size_t pieces = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t dot = text.find('.', start);
    std::string_view piece = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (piece.empty()) return false;
    for (char c : piece) {
      if (!isLabelCharacter(c)) return false;
    }
    ++pieces;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return pieces >= 2;
}

bool isValidContainer(std::string_view text) {
  constexpr std::string_view prefix = "iCloud.";
  if (text.substr(0, prefix.size()) != prefix) return false;
  return isDottedLabels(text.substr(prefix.size()));
}

}  // namespace

const std::string& ReleaseFeatures::unconfiguredPrivateSyncEndpoint() {
  static const std::string endpoint = "https://private-sync.unconfigured.invalid";
  return endpoint;
}

bool ReleaseFeatures::syncSetupAvailable(const InfoDictionary& infoDictionary) {
  return switchValue(infoDictionary, syncSetupInfoKey);
}

bool ReleaseFeatures::syncSetupAvailable(const AppBundle& bundle) {
  return syncSetupAvailable(bundle.infoDictionary());
}

std::optional<std::string> ReleaseFeatures::cloudKitContainer(const InfoDictionary& infoDictionary) {
  std::optional<std::string> text = textValue(infoDictionary, cloudKitContainerInfoKey);
  if (!text || !isValidContainer(*text)) return std::nullopt;
  return text;
}

std::optional<std::string> ReleaseFeatures::cloudKitContainer(const AppBundle& bundle) {
  return cloudKitContainer(bundle.infoDictionary());
}

bool ReleaseFeatures::cloudSyncAvailable(const InfoDictionary& infoDictionary) {
  return cloudKitContainer(infoDictionary).has_value() && switchValue(infoDictionary, iCloudSyncInfoKey);
}

bool ReleaseFeatures::cloudSyncAvailable(const AppBundle& bundle) {
  return cloudSyncAvailable(bundle.infoDictionary());
}

std::string ReleaseFeatures::privateSyncEndpoint(const InfoDictionary& infoDictionary) {
  std::optional<std::string> host = textValue(infoDictionary, privateSyncHostInfoKey);
  if (!host || !isDottedLabels(*host)) return unconfiguredPrivateSyncEndpoint();
  return "https://" + *host;
}

std::string ReleaseFeatures::privateSyncEndpoint(const AppBundle& bundle) {
  return privateSyncEndpoint(bundle.infoDictionary());
}

}  // namespace ravo
