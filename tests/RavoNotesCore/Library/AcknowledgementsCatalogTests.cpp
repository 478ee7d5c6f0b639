#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RavoNotesCore/Library/AcknowledgementsCatalog.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using Catalog = AcknowledgementsCatalog;

nlohmann::json entryJSON(std::string name, std::string version = "1.0") {
  return {{"name", std::move(name)},
          {"version", std::move(version)},
          {"kind", "native"},
          {"licence", "MIT License"},
          {"copyright", "Copyright Ana"},
          {"textId", "mit"},
          {"source", "https://example.org"},
          {"usedIn", "parsing"}};
}

nlohmann::json document(std::vector<nlohmann::json> entries, int schema = 1) {
  return {{"schemaVersion", schema},
          {"texts", {{"mit", "{{copyright}}\nPermission... {{copyright}}"}, {"notice", "Notice {{copyright}}"}}},
          {"entries", std::move(entries)}};
}

TEST(AcknowledgementsCatalogTest, SchemaVersionRule) {
  for (int schema : {1, 0, -1}) {
    SCOPED_TRACE(schema);
    EXPECT_EQ(Catalog::fromJSON(document({entryJSON("a")}, schema).dump()).entries().size(), 1u);
  }
  try {
    (void)Catalog::fromJSON(document({entryJSON("a")}, 2).dump());
    FAIL();
  } catch (const Catalog::LoadError& error) {
    EXPECT_EQ(error.schemaVersion, 2);
    EXPECT_EQ(error.description(), "The Acknowledgements list has format 2, which this version cannot read.");
  }
  auto nameless = entryJSON("a");
  nameless.erase("name");
  EXPECT_THROW((void)Catalog::fromJSON(document({nameless}, 2).dump()), Catalog::DecodingError);
}

TEST(AcknowledgementsCatalogTest, DecodingFailuresFailTheWholeLoad) {
  auto noTexts = document({entryJSON("a")});
  noTexts.erase("texts");
  auto nullTexts = document({entryJSON("a")});
  nullTexts["texts"] = nullptr;
  auto badKind = document({entryJSON("a"), entryJSON("b")});
  badKind["entries"][1]["kind"] = "Native";
  auto numberText = document({entryJSON("a")});
  numberText["texts"]["x"] = 3;
  for (const auto& bad : {noTexts, nullTexts, badKind, numberText}) {
    SCOPED_TRACE(bad.dump());
    EXPECT_THROW((void)Catalog::fromJSON(bad.dump()), Catalog::DecodingError);
  }
  EXPECT_THROW((void)Catalog::fromJSON("{"), Catalog::DecodingError);
  auto nullNote = entryJSON("a");
  nullNote["note"] = nullptr;
  EXPECT_EQ(Catalog::fromJSON(document({nullNote}).dump()).entries().front().note, std::nullopt);
  EXPECT_TRUE(Catalog::fromJSON(R"({"schemaVersion":1,"texts":{},"entries":[]})").search("x").empty());
}

TEST(AcknowledgementsCatalogTest, TextsAndDerivedValues) {
  auto withBlock = entryJSON("b", "");
  withBlock["copyrightBlock"] = "";
  withBlock["noticeId"] = "notice";
  auto missingText = entryJSON("c");
  missingText["textId"] = "gone";
  missingText["noticeId"] = "gone";
  Catalog catalog = Catalog::fromJSON(document({entryJSON("a"), withBlock, missingText}).dump());
  const auto& entries = catalog.entries();
  EXPECT_EQ(catalog.licenceText(entries[0]), "Copyright Ana\nPermission... Copyright Ana");
  EXPECT_EQ(catalog.licenceText(entries[1]), "\nPermission... ");
  EXPECT_EQ(catalog.noticeText(entries[1]), "Notice {{copyright}}");
  EXPECT_EQ(catalog.noticeText(entries[0]), std::nullopt);
  EXPECT_EQ(catalog.noticeText(entries[2]), std::nullopt);
  EXPECT_EQ(catalog.entriesWithoutLicenceText(), std::vector<Catalog::Entry>{entries[2]});
  EXPECT_EQ(entries[1].title(), "b");
  EXPECT_EQ(entries[1].id(), "native:b@");
  EXPECT_EQ(entries[0].title(), "a 1.0");
}

TEST(AcknowledgementsCatalogTest, SearchFoldsCaseAndAccentsButNotWidth) {
  auto cafe = entryJSON("Café");
  auto other = entryJSON("Zeta");
  other["usedIn"] = "drawing";
  other["source"] = "https://cafe.example";
  Catalog catalog = Catalog::fromJSON(document({cafe, other, cafe}).dump());
  EXPECT_EQ(catalog.search(" \n ").size(), 3u);
  EXPECT_EQ(catalog.search("CAFE").size(), 2u);
  EXPECT_EQ(catalog.search("cafe parsing").size(), 2u);
  EXPECT_EQ(catalog.search("cafe drawing").size(), 0u);
  EXPECT_EQ(catalog.search("\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x86\xEF\xBD\x85").size(), 0u);  // full-width "cafe"
}

TEST(AcknowledgementsCatalogTest, ShippedCatalogueLoadsCompletely) {
  const char* source = std::getenv("RAVONOTES_SOURCE_DIR");
  std::filesystem::path root =
      source ? std::filesystem::path(source)
             : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
  Catalog catalog = Catalog::fromFile(root / "RavoNotesCore/Resources/Acknowledgements.json");
  EXPECT_TRUE(catalog.entriesWithoutLicenceText().empty());
  for (const char* name :
       {"SQLite", "ICU", "OpenSSL", "zlib", "JSON for Modern C++", "libcurl", "GoogleTest", "Google Benchmark"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(catalog.search(name).empty(), false);
  }
  for (const auto& entry : catalog.entries()) {
    SCOPED_TRACE(entry.name);
    auto text = catalog.licenceText(entry);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->find("{{copyright}}"), std::string::npos);
  }
  ravo::testing::TemporaryDirectory directory("ravo-ack");
  try {
    (void)Catalog::fromFile(directory.path() / "Acknowledgements.json");
    FAIL();
  } catch (const Catalog::DecodingError& error) {
    EXPECT_EQ(error.description(), "Acknowledgements.json is missing from the app.");
  }
}

}  // namespace
}  // namespace ravo
