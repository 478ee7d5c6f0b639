#include <gtest/gtest.h>

#include "RavoNotesCore/Library/AppBundle.h"
#include "RavoNotesCore/Library/AppIdentity.h"
#include "RavoNotesCore/Library/ReleaseFeatures.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using nlohmann::json;

TEST(ReleaseFeaturesTest, NoDictionaryTurnsEverythingOff) {
  EXPECT_FALSE(ReleaseFeatures::syncSetupAvailable(std::nullopt));
  EXPECT_FALSE(ReleaseFeatures::cloudSyncAvailable(std::nullopt));
  EXPECT_FALSE(ReleaseFeatures::cloudKitContainer(std::nullopt).has_value());
  EXPECT_EQ(ReleaseFeatures::privateSyncEndpoint(std::nullopt), ReleaseFeatures::unconfiguredPrivateSyncEndpoint());
  const std::string& placeholder = ReleaseFeatures::unconfiguredPrivateSyncEndpoint();
  EXPECT_EQ(placeholder.rfind("https://", 0), 0u);
  EXPECT_TRUE(placeholder.size() > 8 && placeholder.substr(placeholder.size() - 8) == ".invalid");
}

TEST(ReleaseFeaturesTest, SwitchValues) {
  struct Row {
    json value;
    bool expected;
  };
  const Row rows[] = {
      {"YES", true},    {"yes", false}, {"Yes", false}, {"TRUE", false},         {true, true},
      {false, false},   {1, true},      {0, false},     {json::object(), false}, {json::array({true}), false},
      {nullptr, false}, {"", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value.dump());
    json info = {{"RAVONOTES_SyncSetupAvailable", row.value}};
    EXPECT_EQ(ReleaseFeatures::syncSetupAvailable(info), row.expected);
  }
  EXPECT_FALSE(ReleaseFeatures::syncSetupAvailable(json::object()));
}

TEST(ReleaseFeaturesTest, ContainerIdentifiers) {
  struct Row {
    json value;
    bool valid;
  };
  const Row rows[] = {
      {"iCloud.a.b", true},
      {"iCloud.com.quartzfieldhen-x.Notes2", true},
      {"iCloud.single", false},
      {"iCloud.a..b", false},
      {"iCloud.a.b.", false},
      {"iCloud..a.b", false},
      {"iCloud.a_b.c", false},
      {"icloud.a.b", false},
      {"iCloud.caf\u00e9.b", false},
      {"iCloud.", false},
      {42, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value.dump());
    json info = {{"RAVONOTES_CloudKitContainer", row.value}};
    std::optional<std::string> container = ReleaseFeatures::cloudKitContainer(info);
    EXPECT_EQ(container.has_value(), row.valid);
    if (row.valid) {
      EXPECT_EQ(*container, row.value.get<std::string>());
    }
  }
}

TEST(ReleaseFeaturesTest, CloudSyncNeedsBothSwitchAndContainer) {
  json containerOnly = {{"RAVONOTES_CloudKitContainer", "iCloud.a.b"}};
  EXPECT_FALSE(ReleaseFeatures::cloudSyncAvailable(containerOnly));
  EXPECT_EQ(ReleaseFeatures::cloudKitContainer(containerOnly), "iCloud.a.b");
  json switchedOff = {{"RAVONOTES_CloudKitContainer", "iCloud.a.b"}, {"RAVONOTES_ICloudSyncAvailable", false}};
  EXPECT_FALSE(ReleaseFeatures::cloudSyncAvailable(switchedOff));
  json switchOnly = {{"RAVONOTES_ICloudSyncAvailable", true}};
  EXPECT_FALSE(ReleaseFeatures::cloudSyncAvailable(switchOnly));
  json badContainer = {{"RAVONOTES_CloudKitContainer", "iCloud.a"}, {"RAVONOTES_ICloudSyncAvailable", "YES"}};
  EXPECT_FALSE(ReleaseFeatures::cloudSyncAvailable(badContainer));
  json both = {{"RAVONOTES_CloudKitContainer", "iCloud.a.b"}, {"RAVONOTES_ICloudSyncAvailable", "YES"}};
  EXPECT_TRUE(ReleaseFeatures::cloudSyncAvailable(both));
}

TEST(ReleaseFeaturesTest, PrivateSyncHosts) {
  struct Row {
    json host;
    std::optional<std::string> expected;  // none: the placeholder
  };
  const Row rows[] = {
      {"sync.example.com", "https://sync.example.com"},
      {"a-1.b", "https://a-1.b"},
      {"localhost", std::nullopt},
      {"sync.example.com:8443", std::nullopt},
      {"https://sync.example.com", std::nullopt},
      {"sync.example.com.", std::nullopt},
      {"sync..example.com", std::nullopt},
      {"sync.example.com/path", std::nullopt},
      {"sync.example.com\n", std::nullopt},
      {"", std::nullopt},
      {true, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.host.dump());
    json info = {{"RAVONOTES_PrivateSyncHost", row.host}};
    EXPECT_EQ(ReleaseFeatures::privateSyncEndpoint(info),
              row.expected.value_or(ReleaseFeatures::unconfiguredPrivateSyncEndpoint()));
  }
}

TEST(ReleaseFeaturesTest, BundleFileFeedsTheSwitches) {
  testing::TemporaryDirectory folder;
  testing::writeText(folder / "bundle.json", R"({
    "InfoDictionary": {"RAVONOTES_SyncSetupAvailable": true, "RAVONOTES_PrivateSyncHost": "sync.example.org"},
    "Entitlements": {"com.apple.application-identifier": "ABCDE12345.com.quartzfieldhen.ravonotes"}
  })");
  AppBundle bundle = AppBundle::fromFile(folder / "bundle.json");
  EXPECT_TRUE(ReleaseFeatures::syncSetupAvailable(bundle));
  EXPECT_FALSE(ReleaseFeatures::cloudSyncAvailable(bundle));
  EXPECT_EQ(ReleaseFeatures::privateSyncEndpoint(bundle), "https://sync.example.org");
  EXPECT_EQ(AppIdentity::teamPrefix(bundle.entitlement("com.apple.application-identifier"), bundle.infoDictionary()),
            "ABCDE12345");
  EXPECT_EQ(bundle.bundleIdentifier(), AppBundle::builtBundleIdentifier());
}

TEST(ReleaseFeaturesTest, UnreadableOrMalformedBundleFileTurnsFeaturesOff) {
  testing::TemporaryDirectory folder;
  testing::writeText(folder / "broken.json", R"({"InfoDictionary": {"RAVONOTES_SyncSetupAvailable": true)");
  testing::writeText(folder / "wrong.json", R"({"InfoDictionary": ["RAVONOTES_SyncSetupAvailable"]})");
  for (const char* name : {"missing.json", "broken.json", "wrong.json"}) {
    SCOPED_TRACE(name);
    AppBundle bundle = AppBundle::fromFile(folder / name);
    EXPECT_FALSE(bundle.infoDictionary().has_value());
    EXPECT_FALSE(ReleaseFeatures::syncSetupAvailable(bundle));
    EXPECT_FALSE(bundle.entitlement("com.apple.application-identifier").has_value());
  }
}

}  // namespace
}  // namespace ravo
