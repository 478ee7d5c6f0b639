#include <gtest/gtest.h>

#include <cstdlib>

#include "RavoNotesCore/Queries/TagIcons.h"
#include "RavoNotesCore/Support/Log.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using Strings = std::vector<std::string>;

TagIcons::Catalog sample() {
  return TagIcons::Catalog({
      {"airplane", {"Travel", "Voyage"}},
      {"suitcase", {"travel", "Luggage"}},
      {"star.fill", {"Favorites"}},
      {"person.2.fill", {"Meeting", "Réunion"}},
      {"airplane", {"flights"}},
  });
}

TEST(TagIconsTest, FoldComposesFoldsAndTrimsSpacesAndTabsOnly) {
  struct Row {
    const char* text;
    const char* folded;
  };
  for (const auto& row : std::vector<Row>{{"  Caf\u00e9\t", "cafe"},
                                          {"Cafe\u0301", "cafe"},
                                          {"\u00a0R\u00c9UNION\u3000", "reunion"},
                                          {"\nx\n", "\nx\n"},
                                          {"  ", ""}}) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(TagIcons::fold(row.text), row.folded);
  }
}

TEST(TagIconsTest, DefaultSymbolUsesTheLastComponentAndTheFirstGroupOfAKeyword) {
  auto catalog = sample();
  struct Row {
    const char* path;
    const char* symbol;
  };
  for (const auto& row : std::vector<Row>{{"travel", "airplane"},
                                          {"Work/Meeting", "person.2.fill"},
                                          {"reunion", "person.2.fill"},
                                          {"luggage/", "suitcase"},
                                          {"", "number"},
                                          {"/", "number"},
                                          {"//", "number"},
                                          {"Meeting/other", "number"}}) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(catalog.defaultSymbol(row.path), row.symbol);
  }
  EXPECT_EQ(catalog.symbol("anything", std::string("star.fill")), "star.fill");
  EXPECT_EQ(catalog.symbol("travel", std::string()), "airplane");
  EXPECT_EQ(catalog.symbol("travel", std::nullopt), "airplane");
}

TEST(TagIconsTest, PickerListsGroupSymbolsOnceThenTheBuiltInOnes) {
  auto catalog = sample();
  const auto& picker = catalog.pickerSymbols();
  ASSERT_EQ(TagIcons::builtInSymbols().size(), 65u);
  EXPECT_EQ(Strings(picker.begin(), picker.begin() + 5),
            (Strings{"airplane", "suitcase", "star.fill", "person.2.fill", "number"}));
  // star.fill is listed once, at its group's place.
  EXPECT_EQ(std::count(picker.begin(), picker.end(), "star.fill"), 1);
  EXPECT_EQ(picker.size(), 4u + 64u);
}

TEST(TagIconsTest, SearchMatchesNamesAndKeywordsInPickerOrder) {
  auto catalog = sample();
  EXPECT_EQ(catalog.searchSymbols(""), catalog.pickerSymbols());
  EXPECT_EQ(catalog.searchSymbols("   "), catalog.pickerSymbols());
  EXPECT_EQ(catalog.searchSymbols("BALL"), (Strings{"basketball", "baseball", "football", "volleyball"}));
  EXPECT_EQ(catalog.searchSymbols("flig"), Strings{"airplane"});  // a keyword of its second group
  EXPECT_EQ(catalog.searchSymbols("r\u00e9un"), Strings{"person.2.fill"});
  auto fill = catalog.searchSymbols("Fill");
  EXPECT_EQ(fill.front(), "star.fill");
  for (const auto& symbol : fill) EXPECT_NE(symbol.find("fill"), std::string::npos);
}

TEST(TagIconsTest, AMissingOrMalformedFileIsLoggedAndLeavesTheBuiltInList) {
  testing::TemporaryDirectory folder;
  std::vector<std::pair<std::string, std::string>> lines;
  log::setSink(
      [&](log::Level, std::string_view category, std::string_view message) { lines.emplace_back(category, message); });
  auto missing = TagIcons::Catalog::load(folder.path() / "tagcons.json");
  testing::writeText(folder.path() / "bad.json", R"([{"symbol": "x"}])");
  auto malformed = TagIcons::Catalog::load(folder.path() / "bad.json");
  testing::writeText(folder.path() / "good.json", R"([{"symbol": "x", "keywords": ["Y"], "extra": 1}])");
  auto good = TagIcons::Catalog::load(folder.path() / "good.json");
  log::setSink(nullptr);

  ASSERT_EQ(lines.size(), 2u);
  for (const auto& [category, message] : lines) {
    EXPECT_EQ(category, "tags");
    EXPECT_EQ(message.rfind("tagcons.json: ", 0), 0u) << message;
  }
  EXPECT_EQ(missing.pickerSymbols(), TagIcons::builtInSymbols());
  EXPECT_EQ(missing.defaultSymbol("travel"), "number");
  EXPECT_EQ(missing.searchSymbols("fill").size(), 9u);
  EXPECT_TRUE(malformed.keywordTable().empty());
  EXPECT_EQ(good.defaultSymbol("y"), "x");
}

TEST(TagIconsTest, TheShippedTableLoadsAndNamesCommonWords) {
  const char* source = std::getenv("RAVONOTES_SOURCE_DIR");
  if (source == nullptr) GTEST_SKIP() << "run through ctest";
  setenv(TagIcons::fileEnvironmentKey, (std::string(source) + "/RavoNotesCore/Resources/tagcons.json").c_str(), 1);
  EXPECT_FALSE(TagIcons::keywordTable().empty());
  EXPECT_EQ(TagIcons::defaultSymbol("Projects/Meeting"), TagIcons::defaultSymbol("r\u00e9union"));
  EXPECT_NE(TagIcons::defaultSymbol("travel"), "number");
  EXPECT_EQ(TagIcons::symbol("travel", std::string("star.fill")), "star.fill");
}

}  // namespace
}  // namespace ravo
