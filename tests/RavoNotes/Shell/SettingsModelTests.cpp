#include <gtest/gtest.h>

#include "RavoNotes/Shell/SettingsModel.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "TestSupport/LogCapture.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::app {
namespace {

class SettingsModelTest : public ::testing::Test {
 protected:
  static AppPaths prepared(const std::filesystem::path& root) {
    AppPaths paths(root);
    paths.createDirectories();
    return paths;
  }
  testing::TemporaryDirectory folder_;
  AppPaths paths_ = prepared(folder_ / "Library");
  AppDatabase database_{paths_.database()};
};

TEST_F(SettingsModelTest, WritesReadBackAndPublishOnlyRealChanges) {
  SettingsModel model{Settings(database_)};
  std::vector<Settings::Snapshot> published;
  model.onChange([&](const Settings::Snapshot& snapshot) { published.push_back(snapshot); });

  model.setBool(SettingKeys::typewriterMode(), true);
  model.setDouble(SettingKeys::editorZoom(), 1.5);
  ASSERT_EQ(published.size(), 2u);
  EXPECT_TRUE(published[0].typewriterMode);
  EXPECT_TRUE(published[1].typewriterMode) << "the second snapshot holds both values";
  EXPECT_EQ(published[1].editorZoom, 1.5);
  EXPECT_EQ(Settings(database_).editorZoom(), 1.5) << "stored in the library";

  model.setDouble(SettingKeys::editorZoom(), 1.5);
  EXPECT_EQ(published.size(), 2u) << "an equal value notifies nobody";
  EXPECT_EQ(model.snapshot(), published[1]);
}

TEST_F(SettingsModelTest, AFailedWriteIsLoggedAndKeepsTheSnapshot) {
  SettingsModel model{Settings(database_)};
  const Settings::Snapshot before = model.snapshot();
  int notified = 0;
  model.onChange([&](const Settings::Snapshot&) { ++notified; });
  database_.pool()->write([](Database& db) { db.execute("DROP TABLE setting"); });

  testing::LogCapture log;
  model.setNoteSort(SettingKeys::noteSort(), NoteSort::titleAscending);
  EXPECT_EQ(model.snapshot(), before);
  EXPECT_EQ(notified, 0);
  const std::vector<std::string> errors = log.messages(log::Level::error);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].rfind("setting noteSort not saved: ", 0), 0u) << errors[0];
}

}  // namespace
}  // namespace ravo::app
