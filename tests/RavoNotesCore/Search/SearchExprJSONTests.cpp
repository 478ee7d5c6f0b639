#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RavoNotesCore/Search/SearchExprJSON.h"
#include "RavoNotesCore/Search/SearchParser.h"

namespace ravo {
namespace {

using nlohmann::json;

TEST(SearchExprJSONTest, EncodesEveryCaseAndReadsItBack) {
  SearchExpr expr = SearchParser::parse("a \"b c\" -#x/y !#z #*/w @last7days -@cdate(>2024-05) or @today", "en_US");
  json encoded = toJSON(expr);
  EXPECT_EQ(encoded.dump(),
            R"j({"or":[{"and":[{"term":"a"},{"phrase":"b c"},{"not":{"mode":"withDescendants","tag":"x/y"}},)j"
            R"j({"mode":"exact","tag":"z"},{"mode":"subtagsOnly","tag":"w"},{"special":"@last7days"},)j"
            R"j({"not":{"special":"@cdate(>2024-05)"}}]},{"special":"@today"}]})j");
  EXPECT_EQ(searchExprFromJSON(encoded, "en_US"), expr);
  EXPECT_EQ(toJSON(SearchExpr::and_({})).dump(), R"j({"and":[]})j");
}

TEST(SearchExprJSONTest, DecodesTheDocumentedForms) {
  EXPECT_EQ(searchExprFromJSON(json::parse(R"j({"tag":"a/b","mode":"exact"})j"), "en_US"),
            SearchExpr::tag("a/b", TagMode::exact));
  EXPECT_EQ(searchExprFromJSON(json::parse(R"j({"special":"@yesterday"})j"), "en_US"),
            SearchExpr::specialSearch(SpecialSearch(SpecialSearch::Kind::yesterday)));
  // The first key in the order term, phrase, tag, ... decides.
  EXPECT_EQ(searchExprFromJSON(json::parse(R"j({"or":[],"phrase":"p","term":"t"})j"), "en_US"), SearchExpr::term("t"));
}

TEST(SearchExprJSONTest, RefusesBadForms) {
  struct Case {
    const char* input;
    SearchExprDecodingError::Kind kind;
    const char* description;
  };
  using K = SearchExprDecodingError::Kind;
  const Case cases[] = {
      {R"j({"special":"yesterday"})j", K::dataCorrupted, "unknown special yesterday"},
      {R"j({"special":"@date(2023-02-30)"})j", K::dataCorrupted, "unknown special @date(2023-02-30)"},
      {R"j({})j", K::dataCorrupted, "unknown expression"},
      {R"j({"not":{"x":1}})j", K::dataCorrupted, "unknown expression"},
      {R"j({"tag":"a"})j", K::keyNotFound, "no value for key \"mode\""},
      {R"j({"tag":"a","mode":"Exact"})j", K::invalidValue, "invalid value for key \"mode\": Exact"},
      {R"j({"term":5})j", K::typeMismatch, "wrong type of value for key \"term\""},
      {R"j({"and":{"term":"a"}})j", K::typeMismatch, "wrong type of value for key \"and\""},
      {R"j([1])j", K::typeMismatch, "wrong type of value for key \"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    try {
      (void)searchExprFromJSON(json::parse(c.input), "en_US");
      ADD_FAILURE() << "decoded";
    } catch (const SearchExprDecodingError& error) {
      EXPECT_EQ(error.kind, c.kind);
      EXPECT_EQ(error.description(), c.description);
    }
  }
}

TEST(SearchExprJSONTest, RefusesNestingDeeperThanTheLimit) {
  auto nested = [](int depth) {
    json value = {{"term", "x"}};
    for (int i = 0; i < depth; ++i) value = json{{"not", value}};
    return value;
  };
  EXPECT_NO_THROW((void)searchExprFromJSON(nested(maxSearchExprJSONDepth), "en_US"));
  EXPECT_THROW((void)searchExprFromJSON(nested(maxSearchExprJSONDepth + 1), "en_US"), SearchExprDecodingError);
}

}  // namespace
}  // namespace ravo
