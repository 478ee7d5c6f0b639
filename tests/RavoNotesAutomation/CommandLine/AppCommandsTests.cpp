#include <gtest/gtest.h>

#include "RavoNotesAutomation/AppSocket/AppOpen.h"
#include "RavoNotesAutomation/AppSocket/AppSocket.h"
#include "TestLibrary.h"
#include "TestSupport/FakeAppHandler.h"

namespace ravo {
namespace {

using testing::CommandResult;

class AppCommands : public ::testing::Test {
 protected:
  void SetUp() override { note = library.addNote("# Scans\nBody\n"); }

  // An application serving the library, as the tool finds it.
  std::unique_ptr<AppSocketServer> application() {
    const AutomationContext context = AutomationContext::isolated({});
    auto server = std::make_unique<AppSocketServer>(AppSocketServer::defaults(
        AppSocket::socketPath(library.paths(), socketsFolder(context)), socketsFolder(context), handler));
    server->start();
    return server;
  }

  testing::TestLibrary library;
  std::string note;
  std::shared_ptr<testing::FakeAppHandler> handler = std::make_shared<testing::FakeAppHandler>();
};

TEST_F(AppCommands, ArgumentRefusalsComeBeforeTheApplication) {
  const std::pair<std::vector<std::string>, std::string> rows[] = {
      {{"app", "open", note, "--selection-text", ""}, "Error: Selection text must not be empty\n"},
      {{"app", "open", note, "--selection-text", "x", "--selection-offset", "0"},
       "Error: Provide selection text or selection offset, not both\n"},
      {{"app", "open", note, "--selection-offset=-1"}, "Error: Selection offset must be non-negative\n"},
      {{"app", "open", note, "--selection-length=-1"}, "Error: Selection length must be non-negative\n"},
  };
  for (const auto& [words, err] : rows) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const CommandResult result = library.run(words);
    EXPECT_EQ(result.status, 64);
    EXPECT_EQ(result.err, err);
  }
  EXPECT_EQ(library.run({"app", "get-selection", "--fields", "nonsense"}).status, 64);
}

TEST_F(AppCommands, WithoutTheApplication) {
  EXPECT_EQ(library.run({"app", "get-selection", "--format", "json"}).out, "{}\n");
  const CommandResult plain = library.run({"app", "get-selection"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.out, "");

  // Another library than the user's own is not worth starting the application for.
  const CommandResult other = library.run({"app", "open", note});
  EXPECT_EQ(other.status, 1);
  EXPECT_EQ(other.err, "Error: Ravo Notes is not running with this library\n");

  std::vector<std::string> launched;
  library.asProduction = true;
  library.adjustContext = [&](AutomationContext& context) {
    context.launcher = [&](const std::string& url) { launched.push_back(url); };
  };
  EXPECT_EQ(library.run({"app", "open", "--title", "Nothing like it"}).status, 1);
  EXPECT_TRUE(launched.empty());
  const CommandResult opened = library.run({"app", "open", note, "--header", "Next steps & more", "--edit", "--float"});
  EXPECT_EQ(opened.status, 0) << opened.err;
  EXPECT_EQ(launched, std::vector<std::string>{"ravonotes://x-callback-url/open-note?id=" + note +
                                               "&header=Next%20steps%20%26%20more&edit=yes&float=yes"});
}

TEST_F(AppCommands, WithTheApplicationRunning) {
  handler->setSelection(SelectionResult{note, 2, 5, "Scans"});
  auto running = application();
  EXPECT_EQ(library.run({"app", "get-selection"}).out, note + "\tScans\t2\t5\tScans\n");

  const CommandResult opened = library.run(
      {"app", "open", "--title", "scans", "--selection-offset", "5", "--selection-length", "3", "--new-window"});
  ASSERT_EQ(opened.status, 0) << opened.err;
  ASSERT_EQ(handler->requests().size(), 2u);
  EXPECT_EQ(handler->requests()[1],
            (AppSocketRequest{2, "open", OpenParams{note, std::nullopt, false, true, false, std::nullopt, 5, 3}}));

  // What is selected in a locked note is never printed.
  const std::string locked = library.addNote("# Secret\ncode\n", {.locked = true});
  handler->setSelection(SelectionResult{locked, 0, 4, "Secr"});
  const CommandResult shown = library.run({"app", "get-selection", "--format", "json"});
  EXPECT_NE(shown.out.find("\"selectionText\":null"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find("Secr\""), std::string::npos) << shown.out;
}

}  // namespace
}  // namespace ravo
