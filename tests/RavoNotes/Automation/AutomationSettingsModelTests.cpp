// The Automation pane's model over an in-memory library and a temporary home,
// with a recording stand-in for the desktop.
#include <gtest/gtest.h>

#include "RavoNotes/Automation/AutomationSettingsModel.h"
#include "RavoNotesCore/Settings/SettingKey.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::app {
namespace {

namespace stdfs = std::filesystem;

class AutomationSettingsModelTest : public ::testing::Test {
 protected:
  AutomationSettingsModelTest() {
    testing::writeText(binary, "#!/bin/sh\n");
    stdfs::permissions(binary, stdfs::perms::owner_all);
    stdfs::create_directories(home);
  }

  std::shared_ptr<AutomationSettingsModel> model(ClaudeDesktop claude = {}) {
    AutomationSettingsModel::Desktop desktop{
        .copyText = [this](const std::string& text) { clipboard = text; },
        .announce = [this](const std::string& message) { announced.push_back(message); },
        .claude = std::move(claude),
    };
    auto made = AutomationSettingsModel::make(database, home, binary, std::move(desktop));
    made->changed = [this] { ++changes; };
    return made;
  }

  testing::TemporaryDirectory folder;
  stdfs::path home = folder / "home";
  stdfs::path binary = folder / "app/bin/ravonotes";
  AppDatabase database = AppDatabase::inMemory();
  std::string clipboard;
  std::vector<std::string> announced;
  int changes = 0;
};

TEST_F(AutomationSettingsModelTest, InstallsTheToolAndPointsTheSnippetsAtIt) {
  auto pane = model();
  EXPECT_TRUE(pane->canInstall());
  EXPECT_EQ(pane->claudeCommand(), binary.native());

  pane->install();
  EXPECT_EQ(pane->errorMessage, std::nullopt);
  EXPECT_TRUE(pane->userStatus.isOurs());
  EXPECT_FALSE(pane->canInstall());
  EXPECT_GT(changes, 0);
  const std::string link = (home / ".local/bin/ravonotes").native();
  EXPECT_EQ(pane->claudeCommand(), link);

  pane->onlyTags = "#work, home/kids,,";
  pane->copyClaudeCodeCommand();
  EXPECT_EQ(clipboard, "claude mcp add ravonotes -- '" + link + "' mcp-server --only-tags 'work,home/kids'");
  EXPECT_EQ(pane->copiedMessage, "The Claude Code command is on the clipboard");
  EXPECT_EQ(announced, std::vector<std::string>{"The Claude Code command is on the clipboard"});

  // A file in the way is reported and left; the confirmation goes.
  pane->uninstall();
  testing::writeText(link, "mine");
  pane->refresh();
  pane->install();
  EXPECT_EQ(pane->errorMessage, "A file named ravonotes is already in ~/.local/bin; it was left as it is.");
  EXPECT_EQ(pane->copiedMessage, std::nullopt);
  EXPECT_EQ(testing::readText(link), "mine");
}

TEST_F(AutomationSettingsModelTest, TheTokenIsMadeOnlyWhenAskedFor) {
  auto pane = model();
  EXPECT_EQ(pane->displayedToken(), "No token yet");
  pane->refresh();
  EXPECT_EQ(Settings(database).value(SettingKeys::automationToken()), "");  // refresh never makes one

  ASSERT_TRUE(pane->ensureToken());
  const std::string first = pane->token;
  EXPECT_EQ(first.size(), 20u);
  EXPECT_EQ(pane->displayedToken(), "••••••-••••••-••••••");
  pane->tokenRevealed = true;
  EXPECT_EQ(pane->displayedToken(), first);
  ASSERT_TRUE(pane->ensureToken());
  EXPECT_EQ(pane->token, first);

  pane->tokenRevealed = false;
  pane->regenerateToken();
  EXPECT_NE(pane->token, first);
  EXPECT_TRUE(pane->tokenRevealed);
  EXPECT_EQ(pane->copiedMessage, "New token made");
  EXPECT_EQ(Settings(database).value(SettingKeys::automationToken()), pane->token);
}

TEST_F(AutomationSettingsModelTest, WarnsAboutTagsTheLibraryLacks) {
  auto pane = model();
  EXPECT_EQ(pane->unknownTagWarning(), std::nullopt);
  pane->onlyTags = "work, home/kids";
  pane->excludeTags = "#private";
  EXPECT_EQ(pane->unknownTagWarning(),
            "No tag #private in this library: excluding it hides nothing. Check the spelling.\n"
            "No tag #work, #home/kids in this library yet: Claude sees no notes through it.");
  EXPECT_EQ(AutomationSettingsModel::tagList(",a,,b ,"), (std::vector<std::string>{"a", "b "}));
}

TEST_F(AutomationSettingsModelTest, ConnectsTheDesktopClientOnlyWhenBothAreThere) {
  std::optional<ClaudeDesktop::Completion> pending;
  ClaudeDesktop claude{
      .extensionURL = folder / "RavoNotes.mcpb",
      .appURL = [] { return std::optional<stdfs::path>("/usr/share/applications/claude.desktop"); },
      .open = [&](const stdfs::path&, const stdfs::path&, ClaudeDesktop::Completion done) { pending = done; },
  };
  auto pane = model(claude);
  ASSERT_TRUE(pane->canConnectClaude());
  pane->connectClaude();
  ASSERT_TRUE(pending.has_value());
  (*pending)(std::string("no such file"));
  EXPECT_EQ(pane->errorMessage, "Could not open Claude: no such file");

  // A completion that arrives after the pane closed touches nothing.
  pane->connectClaude();
  pane.reset();
  (*pending)(std::string("late"));

  claude.extensionURL.reset();
  EXPECT_FALSE(model(claude)->canConnectClaude());
}

}  // namespace
}  // namespace ravo::app
