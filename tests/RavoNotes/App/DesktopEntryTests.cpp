// The application's desktop entry: valid, and once installed the desktop's
// URL opener hands the application's URLs to the running instance.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>

#include "DesktopSession.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {
namespace {

using namespace std::chrono_literals;

std::filesystem::path builtEntry(const std::string& id) {
  return applicationProgram().parent_path() / (id + ".desktop");
}

TEST(DesktopEntryTest, BothBuildsEntriesAreValidAndClaimTheirOwnSchemes) {
  const std::pair<const char*, const char*> entries[] = {
      {"com.quartzfieldhen.ravonotes", "MimeType=x-scheme-handler/ravonotes;x-scheme-handler/quendrel;"},
      {"com.quartzfieldhen.ravonotes.dev", "MimeType=x-scheme-handler/ravonotes-dev;x-scheme-handler/quendrel-dev;"},
  };
  TemporaryDirectory folder("desktop-entry");
  for (const auto& [id, mime] : entries) {
    SCOPED_TRACE(id);
    const std::filesystem::path entry = builtEntry(id);
    ASSERT_TRUE(std::filesystem::exists(entry));
    Child validate({"desktop-file-validate", entry.native()}, {}, folder / "validate.txt");
    EXPECT_EQ(validate.waitForExit(10s), 0) << readText(folder / "validate.txt");
    const std::string text = readText(entry);
    EXPECT_NE(text.find(std::string("\n") + mime + "\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=RavoNotes %U\n"), std::string::npos);
  }
}

TEST(DesktopEntryTest, InstalledItIsTheSchemesDefaultAndTheURLOpenerReachesTheRunningApplication) {
  TemporaryDirectory folder("desktop-open");
  const std::filesystem::path dataHome = folder / "data", configHome = folder / "config";
  const std::filesystem::path applications = dataHome / "applications";
  // Installed as a package would with the program in its own prefix.
  std::string entry = readText(builtEntry("com.quartzfieldhen.ravonotes"));
  for (const std::string key : {"Exec=RavoNotes", "TryExec=RavoNotes"}) {
    entry.replace(entry.find(key), key.size(), key.substr(0, key.find('=') + 1) + applicationProgram().native());
  }
  writeText(applications / "com.quartzfieldhen.ravonotes.desktop", entry);
  // A receiver for the callbacks.
  const std::filesystem::path callbacks = folder / "callbacks.txt", receiver = folder / "receive.sh";
  writeText(receiver, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + callbacks.native() + "'\n");
  std::filesystem::permissions(receiver, std::filesystem::perms::owner_all);
  writeText(applications / "ravotest-receiver.desktop",
            "[Desktop Entry]\nType=Application\nName=Receiver\nExec=" + receiver.native() +
                " %u\nMimeType=x-scheme-handler/ravotest;\nNoDisplay=true\n");
  std::filesystem::create_directories(configHome);
  const std::vector<std::string> environment = {"XDG_DATA_HOME=" + dataHome.native(),
                                                "XDG_CONFIG_HOME=" + configHome.native(),
                                                "XDG_CURRENT_DESKTOP=", "RAVONOTES_LOG_STDERR=1"};
  const std::filesystem::path output = folder / "output.txt";
  Child update({"update-desktop-database", applications.native()}, environment, output);
  ASSERT_EQ(update.waitForExit(10s), 0) << readText(output);

  const std::filesystem::path query = folder / "query.txt";
  Child ask({"xdg-mime", "query", "default", "x-scheme-handler/ravonotes"}, environment, query);
  ASSERT_EQ(ask.waitForExit(10s), 0);
  EXPECT_EQ(readText(query), "com.quartzfieldhen.ravonotes.desktop\n");

  const std::filesystem::path library = folder / "Library";
  std::filesystem::create_directories(library);
  Child app({applicationProgram().native(), "--data-dir", library.native()}, environment, output);
  ASSERT_TRUE(waitForWindow("Ravo Notes", 1100, 700, 20s)) << readText(output);
  Child open(
      {"gio", "open", "ravonotes://x-callback-url/create?title=Via%20the%20desktop&x-success=ravotest%3A%2F%2Fdone"},
      environment, output);
  EXPECT_EQ(open.waitForExit(15s), 0) << readText(output);
  EXPECT_TRUE(waitUntil(
      [&] {
        return std::filesystem::exists(callbacks) && readText(callbacks).rfind("ravotest://done?identifier=", 0) == 0;
      },
      15s))
      << readText(output);
  app.signal(SIGTERM);
  EXPECT_EQ(app.waitForExit(15s), 0) << readText(output);
}

}  // namespace
}  // namespace ravo::testing
