#include "RavoNotesCore/Library/AppIdentity.h"

#include "RavoNotesCore/Library/AppBundle.h"

namespace ravo {
namespace {

bool isTeamPrefixShape(std::string_view text) {
  if (text.size() != 10) return false;
  for (char c : text) {
    bool upper = c >= 'A' && c <= 'Z';
    bool digit = c >= '0' && c <= '9';
    if (!upper && !digit) return false;
  }
  return true;
}

}  // namespace

const std::array<AppIdentity, 2> AppIdentity::allCases = {AppIdentity::production, AppIdentity::dev};

std::optional<AppIdentity> AppIdentity::fromRawValue(std::string_view rawValue) {
  if (rawValue == "production") return AppIdentity::production;
  if (rawValue == "dev") return AppIdentity::dev;
  return std::nullopt;
}

std::string_view AppIdentity::rawValue() const {
  return value_ == dev ? "dev" : "production";
}

AppIdentity AppIdentity::current() {
  return identity(AppBundle::main().bundleIdentifier());
}

AppIdentity AppIdentity::identity(const std::optional<std::string>& bundleIdentifier) {
  if (!bundleIdentifier) return production;
  std::string_view id = *bundleIdentifier;
  if (id == devBundleIdentifier) return dev;
  if (id.size() > devBundleIdentifier.size() && id.substr(0, devBundleIdentifier.size()) == devBundleIdentifier &&
      id[devBundleIdentifier.size()] == '.') {
    return dev;
  }
  return production;
}

std::string AppIdentity::teamPrefix(const std::optional<nlohmann::json>& signedApplicationIdentifier,
                                    const std::optional<nlohmann::json>& infoDictionary) {
  if (signedApplicationIdentifier && signedApplicationIdentifier->is_string()) {
    const auto& text = signedApplicationIdentifier->get_ref<const std::string&>();
    auto dot = text.find('.');
    if (dot != std::string::npos && isTeamPrefixShape(std::string_view(text).substr(0, dot))) {
      return text.substr(0, dot);
    }
  }
  if (infoDictionary && infoDictionary->is_object()) {
    auto found = infoDictionary->find(std::string(teamInfoKey));
    if (found != infoDictionary->end() && found->is_string() &&
        isTeamPrefixShape(found->get_ref<const std::string&>())) {
      return found->get<std::string>();
    }
  }
  return std::string(fallbackTeamPrefix);
}

const std::string& AppIdentity::teamPrefix() {
  // A function-local static is initialised once, even under concurrent first use.
  static const std::string prefix = [] {
    const AppBundle& bundle = AppBundle::main();
    return teamPrefix(bundle.entitlement("com.apple.application-identifier"), bundle.infoDictionary());
  }();
  return prefix;
}

std::string AppIdentity::bundleIdentifier() const {
  return std::string(value_ == dev ? devBundleIdentifier : productionBundleIdentifier);
}

std::string AppIdentity::shareExtensionBundleIdentifier() const {
  return bundleIdentifier() + ".share";
}

std::string AppIdentity::displayName() const {
  return value_ == dev ? "Ravo Notes Dev" : "Ravo Notes";
}

std::string AppIdentity::libraryFolderName() const {
  return displayName();
}

std::string AppIdentity::appGroupIdentifier(std::string_view team) const {
  return std::string(team) + (value_ == dev ? ".com.quartzfieldhen.notes.dev" : ".com.quartzfieldhen.notes");
}

std::string AppIdentity::keychainAccessGroup(std::string_view team) const {
  return std::string(team) + "." + bundleIdentifier();
}

std::string AppIdentity::appGroupIdentifier() const {
  return appGroupIdentifier(teamPrefix());
}

std::string AppIdentity::keychainAccessGroup() const {
  return keychainAccessGroup(teamPrefix());
}

std::vector<std::string> AppIdentity::urlSchemes() const {
  if (value_ == dev) return {"ravonotes-dev", "quendrel-dev"};
  return {"ravonotes", "quendrel"};
}

}  // namespace ravo
