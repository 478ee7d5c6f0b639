#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "RavoNotesCore/Database/DatabaseError.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

struct LoggedLine {
  log::Level level;
  std::string category;
  std::string message;
};

class SettingsTest : public ::testing::Test {
 protected:
  SettingsTest() {
    log::setSink([this](log::Level level, std::string_view category, std::string_view message) {
      std::lock_guard lock(logMutex_);
      logged_.push_back({level, std::string(category), std::string(message)});
    });
  }
  ~SettingsTest() override { log::setSink(nullptr); }

  void putRow(const std::string& key, const std::string& value) {
    database_.pool()->write([&](Database& db) {
      db.execute("INSERT OR REPLACE INTO setting (key, value) VALUES (?, ?)", {key, value});
    });
  }
  std::optional<std::string> row(const std::string& key) {
    return database_.pool()->read(
        [&](Database& db) { return db.fetchValue<std::string>("SELECT value FROM setting WHERE key = ?", {key}); });
  }
  std::int64_t rowCount() {
    return database_.pool()->read(
        [](Database& db) { return db.fetchValue<std::int64_t>("SELECT count(*) FROM setting").value_or(-1); });
  }
  bool loggedStartingWith(const std::string& prefix) {
    std::lock_guard lock(logMutex_);
    for (const LoggedLine& line : logged_) {
      if (line.level == log::Level::error && line.category == "store" && line.message.rfind(prefix, 0) == 0)
        return true;
    }
    return false;
  }

  AppDatabase database_ = AppDatabase::inMemory();
  Settings settings_{database_};
  std::mutex logMutex_;
  std::vector<LoggedLine> logged_;
};

TEST_F(SettingsTest, EmptyTableGivesDefaultsAndCreatesNoRow) {
  EXPECT_TRUE(settings_.hideMarkdown());
  EXPECT_EQ(settings_.tagPosition(), TagPosition::bottom);
  EXPECT_EQ(settings_.noteSort(), NoteSort::modifiedDescending);
  EXPECT_TRUE(settings_.showNoteCounts());
  EXPECT_TRUE(settings_.autocomplete());
  EXPECT_FALSE(settings_.autoSortTodos());
  EXPECT_TRUE(settings_.showHeadingLevels());
  EXPECT_FALSE(settings_.typewriterMode());
  EXPECT_TRUE(settings_.keepTagsOnExport());
  EXPECT_EQ(settings_.appearanceMode(), AppearanceMode::system);
  EXPECT_EQ(settings_.lightTheme(), "quendrel-red");
  EXPECT_EQ(settings_.darkTheme(), "quendrel-dark");
  EXPECT_EQ(settings_.typography(), TypographySettings::defaultValue());
  EXPECT_EQ(settings_.editorZoom(), 1.0);
  EXPECT_FALSE(settings_.hideSubtagNotes());
  EXPECT_FALSE(settings_.hideAttachmentPreviews());
  EXPECT_FALSE(settings_.useTouchIDForNotes());
  EXPECT_FALSE(settings_.appLockEnabled());
  EXPECT_EQ(settings_.noteRelockDelay(), 0);
  EXPECT_EQ(settings_.appLockDelay(), 300);
  EXPECT_EQ(settings_.value(SettingKeys::automationToken()), "");
  EXPECT_EQ(settings_.value(SettingKeys::bearCLIPath()), "/Applications/Bear.app/Contents/MacOS/bearcli");
  EXPECT_EQ(settings_.snapshot(), SettingsSnapshot::defaults());
  EXPECT_EQ(rowCount(), 0);
}

TEST_F(SettingsTest, SetThenValueAndOneRowPerKey) {
  settings_.set(SettingKeys::startNoteTemplate(), std::string("Daily"));
  EXPECT_EQ(settings_.value(SettingKeys::startNoteTemplate()), "Daily");
  settings_.set(SettingKeys::startNoteTemplate(), std::string("Weekly"));
  EXPECT_EQ(settings_.value(SettingKeys::startNoteTemplate()), "Weekly");
  EXPECT_EQ(rowCount(), 1);
  EXPECT_EQ(row("startNoteTemplate"), "\"Weekly\"");

  settings_.setNoteSort(NoteSort::titleAscending);
  settings_.setTypewriterMode(true);
  TypographySettings typography = TypographySettings::defaultValue();
  typography.fontText = "Charter";
  settings_.setTypography(typography);
  Settings copy(database_);
  EXPECT_EQ(copy.noteSort(), NoteSort::titleAscending);
  EXPECT_TRUE(copy.typewriterMode());
  EXPECT_EQ(copy.typography(), typography);
  SettingsSnapshot snapshot = copy.snapshot();
  EXPECT_EQ(snapshot.noteSort, NoteSort::titleAscending);
  EXPECT_EQ(snapshot.startNoteTemplate, "Weekly");
  EXPECT_EQ(snapshot.typography.fontText, "Charter");
}

TEST_F(SettingsTest, StoredRowsAreReadWithTheirKeysRules) {
  struct Row {
    const char* key;
    const char* stored;
    std::function<bool(Settings&)> check;
    bool logsUndecodable;
  };
  TypographySettings largerText = TypographySettings::defaultValue();
  largerText.fontSize = 18;
  const Row rows[] = {
      {"hideMarkdown", "\"false\"", [](Settings& s) { return s.hideMarkdown(); }, true},
      {"hideMarkdown", "not json at all", [](Settings& s) { return s.hideMarkdown(); }, true},
      {"hideMarkdown", "false", [](Settings& s) { return !s.hideMarkdown(); }, false},
      {"tagPosition", "\"Top\"", [](Settings& s) { return s.tagPosition() == TagPosition::bottom; }, true},
      {"tagPosition", "\"top\"", [](Settings& s) { return s.tagPosition() == TagPosition::top; }, false},
      {"noteSort", "\"titleDescending\"", [](Settings& s) { return s.noteSort() == NoteSort::titleDescending; }, false},
      {"noteSort", "\"alphabetical\"", [](Settings& s) { return s.noteSort() == NoteSort::modifiedDescending; }, true},
      {"typography", R"({"fontSize":18})", [&](Settings& s) { return s.typography() == largerText; }, false},
      {"appearanceMode", "\"dark\"", [](Settings& s) { return s.appearanceMode() == AppearanceMode::dark; }, false},
      {"noteRelockDelay", "60", [](Settings& s) { return s.noteRelockDelay() == 60; }, false},
      {"noteRelockDelay", "61", [](Settings& s) { return s.noteRelockDelay() == 0; }, false},
      {"noteRelockDelay", "120", [](Settings& s) { return s.noteRelockDelay() == 0; }, false},
      {"appLockDelay", "45", [](Settings& s) { return s.appLockDelay() == 300; }, false},
      {"appLockDelay", "0", [](Settings& s) { return s.appLockDelay() == 0; }, false},
      {"appLockDelay", "300", [](Settings& s) { return s.appLockDelay() == 300; }, false},
      {"editorZoom", "1.25", [](Settings& s) { return s.editorZoom() == 1.25; }, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " = " + row.stored);
    putRow(row.key, row.stored);
    {
      std::lock_guard lock(logMutex_);
      logged_.clear();
    }
    EXPECT_TRUE(row.check(settings_));
    EXPECT_EQ(loggedStartingWith(std::string("setting ") + row.key + " undecodable, using default: "),
              row.logsUndecodable);
    EXPECT_EQ(this->row(row.key), row.stored);  // reading never rewrites the row
  }
}

TEST_F(SettingsTest, ValuesWithoutJSONFormAreNotStored) {
  settings_.setEditorZoom(2.0);
  for (double bad : {std::numeric_limits<double>::infinity(), std::nan("")}) {
    settings_.setEditorZoom(bad);
    EXPECT_TRUE(loggedStartingWith("setting editorZoom not saved: "));
    EXPECT_EQ(settings_.editorZoom(), 2.0);
    EXPECT_THROW(settings_.set(SettingKeys::editorZoom(), bad), SettingsError);
  }
  EXPECT_EQ(row("editorZoom"), "2.0");
}

TEST_F(SettingsTest, DelaysOutsideTheirOptionsAreDroppedSilently) {
  settings_.setNoteRelockDelay(120);
  settings_.setAppLockDelay(45);
  EXPECT_EQ(rowCount(), 0);
  EXPECT_FALSE(loggedStartingWith("setting"));
  settings_.setNoteRelockDelay(900);
  settings_.setAppLockDelay(0);
  EXPECT_EQ(settings_.noteRelockDelay(), 900);
  EXPECT_EQ(settings_.appLockDelay(), 0);
  EXPECT_EQ(
      (std::vector<std::int64_t>(Settings::noteRelockDelayOptions.begin(), Settings::noteRelockDelayOptions.end())),
      (std::vector<std::int64_t>{0, 60, 300, 900, 3600}));
}

TEST_F(SettingsTest, UnreadableDatabaseFallsBackButGenericCallsRaise) {
  database_.pool()->write([](Database& db) { db.execute("DROP TABLE setting"); });
  EXPECT_TRUE(settings_.hideMarkdown());
  EXPECT_EQ(settings_.appLockDelay(), 300);
  EXPECT_TRUE(loggedStartingWith("setting hideMarkdown unreadable, using default: "));
  settings_.setHideMarkdown(false);  // never raises
  EXPECT_TRUE(loggedStartingWith("setting hideMarkdown not saved: "));
  EXPECT_THROW((void)settings_.snapshot(), DatabaseError);
  EXPECT_THROW((void)settings_.value(SettingKeys::noteSort()), DatabaseError);
  EXPECT_THROW(settings_.set(SettingKeys::noteSort(), NoteSort::titleAscending), DatabaseError);
}

class SettingsObservationTest : public SettingsTest {
 protected:
  std::vector<SettingsSnapshot> drain() {
    executor_->runPending();
    std::vector<SettingsSnapshot> out;
    out.swap(received_);
    return out;
  }
  std::shared_ptr<ManualExecutor> executor_ = std::make_shared<ManualExecutor>();
  std::vector<SettingsSnapshot> received_;
  std::vector<std::exception_ptr> errors_;
  ObservationToken start() {
    return settings_.observe(
        executor_, [this](const SettingsSnapshot& snapshot) { received_.push_back(snapshot); },
        [this](std::exception_ptr error) { errors_.push_back(error); });
  }
};

TEST_F(SettingsObservationTest, DeliversChangedSnapshotsOnly) {
  ObservationToken token = start();
  std::vector<SettingsSnapshot> first = drain();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], SettingsSnapshot::defaults());

  settings_.set(SettingKeys::automationToken(), std::string("abc"));  // not in the snapshot
  EXPECT_TRUE(drain().empty());
  settings_.setHideMarkdown(true);  // the value it already has
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(row("hideMarkdown"), "true");  // but the row was written

  settings_.setHideMarkdown(false);
  settings_.setNoteSort(NoteSort::createdAscending);
  std::vector<SettingsSnapshot> changes = drain();
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_FALSE(changes[0].hideMarkdown);
  EXPECT_EQ(changes[0].noteSort, NoteSort::modifiedDescending);
  EXPECT_EQ(changes[1].noteSort, NoteSort::createdAscending);

  token.cancel();
  settings_.setHideMarkdown(true);
  EXPECT_TRUE(drain().empty());
}

TEST_F(SettingsObservationTest, ReadFailureEndsTheSequence) {
  ObservationToken token = start();
  ASSERT_EQ(drain().size(), 1u);
  database_.pool()->write([](Database& db) {
    db.execute("DROP TABLE setting");
    db.execute("CREATE TABLE setting (key TEXT PRIMARY KEY, other TEXT)");
    db.execute("INSERT INTO setting (key, other) VALUES ('hideMarkdown', 'x')");
  });
  EXPECT_TRUE(drain().empty());
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_THROW(std::rethrow_exception(errors_[0]), DatabaseError);
  database_.pool()->write([](Database& db) {
    db.execute("DROP TABLE setting");
    db.execute("CREATE TABLE setting (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
    db.execute("INSERT INTO setting (key, value) VALUES ('hideMarkdown', 'false')");
  });
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(errors_.size(), 1u);
}

TEST(SettingsFileTest, SnapshotSeesWritesOfAnotherHandleOnTheSameFile) {
  testing::TemporaryDirectory folder;
  AppDatabase first(folder / "Quendrel.sqlite");
  AppDatabase second(folder / "Quendrel.sqlite");
  Settings(first).setDarkTheme("midnight");
  EXPECT_EQ(Settings(second).snapshot().darkTheme, "midnight");
}

}  // namespace
}  // namespace ravo
