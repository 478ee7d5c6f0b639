#pragma once
// AutomationSettingsModel: the state and the actions of the Automation pane
// of the settings window. It links the ravonotes tool into ~/.local/bin
// (CLIInstaller), shows and replaces the automation token that x-callback
// links need, hands the desktop MCP client the application's extension
// package, and words the snippets with which a user connects an MCP client
// by hand.
//
// A plain model: the pane reads its fields, calls its actions and redraws
// when `changed` fires. What it needs of the desktop (the clipboard, the
// screen reader's announcements, the MCP client's application) comes in as
// a Desktop value, so the model runs without a display.
//
// Main thread only. It never watches the file system or the settings:
// statuses and the token are read at creation, by refresh() (each time the
// pane is shown) and after install and uninstall.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesAutomation/Installer/CLIInstaller.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Settings/Settings.h"

namespace ravo::app {

// The desktop MCP client: its application, and a way to open the
// application's extension package with it.
struct ClaudeDesktop {
  // Calls back on the main thread with the failure's text, or none.
  using Completion = std::function<void(std::optional<std::string> failure)>;

  std::optional<std::filesystem::path> extensionURL;  // the application's package; none when not shipped
  std::function<std::optional<std::filesystem::path>()> appURL;
  std::function<void(const std::filesystem::path& file, const std::filesystem::path& app, Completion done)> open;
};

class AutomationSettingsModel : public std::enable_shared_from_this<AutomationSettingsModel> {
 public:
  struct Desktop {
    std::function<void(const std::string& text)> copyText;     // replaces the clipboard's content
    std::function<void(const std::string& message)> announce;  // spoken by screen readers
    ClaudeDesktop claude;
  };

  static constexpr std::string_view maskedToken = "••••••-••••••-••••••";

  // `binary` is the tool that ships with the application. Refreshed before
  // it is returned. Shared so that late completions can hold it weakly.
  [[nodiscard]] static std::shared_ptr<AutomationSettingsModel> make(AppDatabase database,
                                                                     const std::filesystem::path& home,
                                                                     const std::filesystem::path& binary,
                                                                     Desktop desktop);

  // Fires after any state field below changed value.
  std::function<void()> changed;

  // ----- State (the pane sets tokenRevealed, onlyTags and excludeTags) -------
  CLIInstaller installer;
  CLIInstaller::Status userStatus;
  CLIInstaller::Status systemStatus;
  std::string token;  // empty: none known
  bool tokenRevealed = false;
  std::optional<std::string> errorMessage;
  std::optional<std::string> copiedMessage;
  std::optional<std::filesystem::path> claudeApp;
  std::string onlyTags;
  std::string excludeTags;

  void refresh();

  [[nodiscard]] bool canInstall() const;
  void install();
  void uninstall();

  // Puts the text on the clipboard; copiedMessage = label + " is on the clipboard".
  void copy(const std::string& text, const std::string& label);

  [[nodiscard]] bool canConnectClaude() const;
  void connectClaude();

  // The tool path the snippets start: our link in ~/.local/bin, else our
  // link in the system folder, else the shipped tool.
  [[nodiscard]] std::string claudeCommand() const;
  [[nodiscard]] std::optional<std::string> unknownTagWarning() const;
  void copyClaudeConfig();
  void copyClaudeCodeCommand();

  [[nodiscard]] std::string displayedToken() const;
  // Reads the stored token, making one when there is none. False (with
  // errorMessage set) when that failed.
  [[nodiscard]] bool ensureToken();
  void regenerateToken();

  // A field's text split at "," with empty pieces dropped (not trimmed).
  [[nodiscard]] static std::vector<std::string> tagList(const std::string& text);
  // "#work, #home/kids".
  [[nodiscard]] static std::string hashTagList(const std::vector<std::string>& tags);

  AutomationSettingsModel(AppDatabase database, const std::filesystem::path& home, const std::filesystem::path& binary,
                          Desktop desktop);

 private:
  template <typename Value>
  void assign(Value& field, Value value);
  void runInstaller(void (CLIInstaller::*action)() const);

  // Constant after construction.
  AppDatabase database_;
  Settings settings_;
  Desktop desktop_;
};

}  // namespace ravo::app
