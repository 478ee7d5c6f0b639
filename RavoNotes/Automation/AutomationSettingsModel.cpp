#include "RavoNotes/Automation/AutomationSettingsModel.h"

#include <exception>

#include "RavoNotesAutomation/MCP/AutomationToken.h"
#include "RavoNotesAutomation/MCP/ClaudeConfig.h"
#include "RavoNotesCore/Settings/SettingKey.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo::app {
namespace {

using Destination = CLIInstaller::Destination;

const std::filesystem::path systemBin = "/usr/local/bin";

// The text a failure shows: our errors' own wording, else the library's.
std::string describe(const std::exception& error) {
  if (const auto* ours = dynamic_cast<const Error*>(&error)) return ours->description();
  return error.what();
}

}  // namespace

std::shared_ptr<AutomationSettingsModel> AutomationSettingsModel::make(AppDatabase database,
                                                                       const std::filesystem::path& home,
                                                                       const std::filesystem::path& binary,
                                                                       Desktop desktop) {
  auto model = std::make_shared<AutomationSettingsModel>(std::move(database), home, binary, std::move(desktop));
  model->refresh();
  return model;
}

AutomationSettingsModel::AutomationSettingsModel(AppDatabase database, const std::filesystem::path& home,
                                                 const std::filesystem::path& binary, Desktop desktop)
    : installer(home, binary, systemBin),
      database_(database),
      settings_(std::move(database)),
      desktop_(std::move(desktop)) {}

template <typename Value>
void AutomationSettingsModel::assign(Value& field, Value value) {
  if (field == value) return;
  field = std::move(value);
  if (changed) changed();
}

void AutomationSettingsModel::refresh() {
  assign(userStatus, installer.status(Destination::userLocalBin));
  assign(systemStatus, installer.status(Destination::usrLocalBin));
  std::string stored;
  try {
    stored = settings_.value(SettingKeys::automationToken());
  } catch (const std::exception&) {
    // An unreadable setting shows as "no token yet"; refresh never makes one.
  }
  assign(token, std::move(stored));
  assign(claudeApp, desktop_.claude.appURL ? desktop_.claude.appURL() : std::nullopt);
}

bool AutomationSettingsModel::canInstall() const {
  if (!installer.isBinaryExecutable()) return false;
  return userStatus.kind == CLIInstaller::Status::Kind::notInstalled ||
         (userStatus.kind == CLIInstaller::Status::Kind::installed && !userStatus.pointsHere);
}

void AutomationSettingsModel::runInstaller(void (CLIInstaller::*action)() const) {
  assign(errorMessage, std::optional<std::string>());
  assign(copiedMessage, std::optional<std::string>());
  try {
    (installer.*action)();
  } catch (const CLIInstaller::InstallError& error) {
    assign(errorMessage, std::optional<std::string>(error.description()));
  } catch (const std::exception& error) {
    assign(errorMessage, std::optional<std::string>("Could not change ~/.local/bin: " + describe(error)));
  }
  refresh();
}

void AutomationSettingsModel::install() {
  if (!installer.isBinaryExecutable()) return;
  runInstaller(&CLIInstaller::install);
}

void AutomationSettingsModel::uninstall() {
  runInstaller(&CLIInstaller::uninstall);
}

void AutomationSettingsModel::copy(const std::string& text, const std::string& label) {
  assign(errorMessage, std::optional<std::string>());
  if (desktop_.copyText) desktop_.copyText(text);
  const std::string message = label + " is on the clipboard";
  assign(copiedMessage, std::optional<std::string>(message));
  if (desktop_.announce) desktop_.announce(message);
}

bool AutomationSettingsModel::canConnectClaude() const {
  return claudeApp.has_value() && desktop_.claude.extensionURL.has_value();
}

void AutomationSettingsModel::connectClaude() {
  assign(errorMessage, std::optional<std::string>());
  assign(copiedMessage, std::optional<std::string>());
  if (!canConnectClaude() || !desktop_.claude.open) return;
  std::weak_ptr<AutomationSettingsModel> weak = weak_from_this();
  desktop_.claude.open(*desktop_.claude.extensionURL, *claudeApp, [weak](std::optional<std::string> failure) {
    const auto model = weak.lock();
    if (!model || !failure) return;
    model->assign(model->errorMessage, std::optional<std::string>("Could not open Claude: " + *failure));
  });
}

std::string AutomationSettingsModel::claudeCommand() const {
  if (userStatus.isOurs()) return installer.linkPath(Destination::userLocalBin).native();
  if (systemStatus.isOurs()) return installer.linkPath(Destination::usrLocalBin).native();
  return installer.binary.native();
}

std::optional<std::string> AutomationSettingsModel::unknownTagWarning() const {
  const auto unknown = ClaudeConfig::unknownTags(tagList(onlyTags), tagList(excludeTags), database_);
  std::vector<std::string> lines;
  if (!unknown.excludeTags.empty()) {
    lines.push_back("No tag " + hashTagList(unknown.excludeTags) +
                    " in this library: excluding it hides nothing. Check the spelling.");
  }
  if (!unknown.onlyTags.empty()) {
    lines.push_back("No tag " + hashTagList(unknown.onlyTags) +
                    " in this library yet: Claude sees no notes through it.");
  }
  if (lines.empty()) return std::nullopt;
  std::string text = lines.front();
  for (std::size_t i = 1; i < lines.size(); ++i) text += "\n" + lines[i];
  return text;
}

void AutomationSettingsModel::copyClaudeConfig() {
  copy(ClaudeConfig::desktopConfig(claudeCommand(), tagList(onlyTags), tagList(excludeTags)), "The Claude config");
}

void AutomationSettingsModel::copyClaudeCodeCommand() {
  copy(ClaudeConfig::codeCommand(claudeCommand(), tagList(onlyTags), tagList(excludeTags)), "The Claude Code command");
}

std::string AutomationSettingsModel::displayedToken() const {
  if (token.empty()) return "No token yet";
  return tokenRevealed ? token : std::string(maskedToken);
}

bool AutomationSettingsModel::ensureToken() {
  assign(errorMessage, std::optional<std::string>());
  try {
    assign(token, AutomationToken::current(settings_));
    return true;
  } catch (const std::exception& error) {
    assign(errorMessage, std::optional<std::string>("Could not make a token: " + describe(error)));
    return false;
  }
}

void AutomationSettingsModel::regenerateToken() {
  assign(errorMessage, std::optional<std::string>());
  try {
    std::string fresh = AutomationToken::regenerate(settings_);
    assign(token, std::move(fresh));
    assign(tokenRevealed, true);
    assign(copiedMessage, std::optional<std::string>("New token made"));
  } catch (const std::exception& error) {
    assign(errorMessage, std::optional<std::string>("Could not make a token: " + describe(error)));
  }
}

std::vector<std::string> AutomationSettingsModel::tagList(const std::string& text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = std::min(text.find(',', start), text.size());
    if (comma > start) pieces.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  return pieces;
}

std::string AutomationSettingsModel::hashTagList(const std::vector<std::string>& tags) {
  std::string text;
  for (const auto& tag : tags) {
    if (!text.empty()) text += ", ";
    text += "#" + tag;
  }
  return text;
}

}  // namespace ravo::app
