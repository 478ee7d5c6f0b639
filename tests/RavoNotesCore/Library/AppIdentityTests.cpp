#include <gtest/gtest.h>

#include <set>
#include <unordered_set>

#include "RavoNotesCore/Library/AppIdentity.h"
#include "RavoNotesCore/Library/LegacyNames.h"

namespace ravo {
namespace {

using nlohmann::json;

TEST(AppIdentityTest, IdentityFromBundleIdentifier) {
  struct Row {
    std::optional<std::string> bundleIdentifier;
    AppIdentity expected;
  };
  const Row rows[] = {
      {"com.quartzfieldhen.ravonotes.dev", AppIdentity::dev},
      {"com.quartzfieldhen.ravonotes.dev.share", AppIdentity::dev},
      {"com.quartzfieldhen.ravonotes.dev.widgets.extra", AppIdentity::dev},
      {"com.quartzfieldhen.ravonotes", AppIdentity::production},
      {"com.quartzfieldhen.ravonotes.share", AppIdentity::production},
      {"com.quartzfieldhen.ravonotes.devx", AppIdentity::production},
      {"com.quartzfieldhen.ravonotes.dev.", AppIdentity::dev},
      {"COM.QUARTZFIELDHEN.RAVONOTES.DEV", AppIdentity::production},
      {"", AppIdentity::production},
      {std::nullopt, AppIdentity::production},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bundleIdentifier.value_or("<none>"));
    EXPECT_EQ(AppIdentity::identity(row.bundleIdentifier), row.expected);
  }
}

TEST(AppIdentityTest, RawValuesAreExact) {
  EXPECT_EQ(AppIdentity::fromRawValue("production"), AppIdentity(AppIdentity::production));
  EXPECT_EQ(AppIdentity::fromRawValue("dev"), AppIdentity(AppIdentity::dev));
  for (const char* text : {"Dev", "DEV", " dev", "dev ", "Production", "", "prod"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(AppIdentity::fromRawValue(text).has_value());
  }
  ASSERT_EQ(AppIdentity::allCases.size(), 2u);
  EXPECT_EQ(AppIdentity::allCases[0].rawValue(), "production");
  EXPECT_EQ(AppIdentity::allCases[1].rawValue(), "dev");
  std::unordered_set<AppIdentity> set(AppIdentity::allCases.begin(), AppIdentity::allCases.end());
  EXPECT_EQ(set.size(), 2u);
}

TEST(AppIdentityTest, IdentifiersPerIdentity) {
  AppIdentity production = AppIdentity::production;
  AppIdentity dev = AppIdentity::dev;
  EXPECT_EQ(production.bundleIdentifier(), "com.quartzfieldhen.ravonotes");
  EXPECT_EQ(dev.bundleIdentifier(), "com.quartzfieldhen.ravonotes.dev");
  EXPECT_EQ(production.shareExtensionBundleIdentifier(), "com.quartzfieldhen.ravonotes.share");
  EXPECT_EQ(dev.shareExtensionBundleIdentifier(), "com.quartzfieldhen.ravonotes.dev.share");
  EXPECT_EQ(production.displayName(), "Ravo Notes");
  EXPECT_EQ(dev.displayName(), "Ravo Notes Dev");
  for (AppIdentity identity : AppIdentity::allCases) {
    EXPECT_EQ(identity.libraryFolderName(), identity.displayName());
  }
  EXPECT_EQ(production.appGroupIdentifier("ABCDE12345"), "ABCDE12345.com.quartzfieldhen.notes");
  EXPECT_EQ(dev.appGroupIdentifier("ABCDE12345"), "ABCDE12345.com.quartzfieldhen.notes.dev");
  EXPECT_EQ(production.keychainAccessGroup("ABCDE12345"), "ABCDE12345.com.quartzfieldhen.ravonotes");
  EXPECT_EQ(dev.keychainAccessGroup("ABCDE12345"), "ABCDE12345.com.quartzfieldhen.ravonotes.dev");
  std::set<std::string> groups{production.appGroupIdentifier("T"), dev.appGroupIdentifier("T"),
                               production.keychainAccessGroup("T"), dev.keychainAccessGroup("T")};
  EXPECT_EQ(groups.size(), 4u);
  EXPECT_EQ(production.urlSchemes(), (std::vector<std::string>{"ravonotes", "quendrel"}));
  EXPECT_EQ(dev.urlSchemes(), (std::vector<std::string>{"ravonotes-dev", "quendrel-dev"}));
  EXPECT_EQ(production.appGroupIdentifier(), production.appGroupIdentifier(AppIdentity::teamPrefix()));
}

TEST(AppIdentityTest, LegacyNamesMatchTheCurrentConstants) {
  EXPECT_EQ(LegacyNames::bundleRoot, AppIdentity::productionBundleIdentifier);
  EXPECT_EQ(LegacyNames::syncKeychainService, AppIdentity::syncKeychainService);
  EXPECT_EQ(LegacyNames::vaultKeychainService, AppIdentity::vaultKeychainService);
  EXPECT_EQ(std::string(LegacyNames::urlScheme), AppIdentity(AppIdentity::production).urlSchemes()[1]);
}

TEST(AppIdentityTest, TeamPrefixRule) {
  struct Row {
    const char* name;
    std::optional<json> signedIdentifier;
    std::optional<json> info;
    std::string expected;
  };
  const json goodInfo = {{"RAVONOTES_TeamID", "ZZZZZ99999"}};
  const Row rows[] = {
      {"signed identifier wins", json("ABCDE12345.com.quartzfieldhen.ravonotes"), goodInfo, "ABCDE12345"},
      {"signed identifier without a dot", json("ABCDE12345"), goodInfo, "ZZZZZ99999"},
      {"nine characters", json("ABCDE1234.com.x"), goodInfo, "ZZZZZ99999"},
      {"eleven characters", json("ABCDE123456.com.x"), goodInfo, "ZZZZZ99999"},
      {"lower-case letter", json("aBCDE12345.com.x"), goodInfo, "ZZZZZ99999"},
      {"not text", json(1234567890), goodInfo, "ZZZZZ99999"},
      {"no signed identifier", std::nullopt, goodInfo, "ZZZZZ99999"},
      {"bad info value", std::nullopt, json{{"RAVONOTES_TeamID", "zzzzz99999"}}, "T7VK2M9QRW"},
      {"info value too short", std::nullopt, json{{"RAVONOTES_TeamID", "ZZZZ9999"}}, "T7VK2M9QRW"},
      {"info value not text", std::nullopt, json{{"RAVONOTES_TeamID", 12}}, "T7VK2M9QRW"},
      {"info not an object", std::nullopt, json::array({"x"}), "T7VK2M9QRW"},
      {"neither", std::nullopt, std::nullopt, "T7VK2M9QRW"},
      {"both bad", json("abc.def"), json{{"RAVONOTES_TeamID", "ABC-E12345"}}, "T7VK2M9QRW"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AppIdentity::teamPrefix(row.signedIdentifier, row.info), row.expected);
  }
}

TEST(AppIdentityTest, ProcessTeamPrefixIsStable) {
  const std::string& first = AppIdentity::teamPrefix();
  EXPECT_EQ(first.size(), 10u);
  EXPECT_EQ(&first, &AppIdentity::teamPrefix());
}

}  // namespace
}  // namespace ravo
