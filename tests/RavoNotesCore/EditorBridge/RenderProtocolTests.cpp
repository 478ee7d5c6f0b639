#include <gtest/gtest.h>

#include "RavoNotesCore/EditorBridge/RenderProtocol.h"

namespace ravo {
namespace {

using nlohmann::json;

RenderRequest sample() {
  RenderRequest request;
  request.noteId = "n";
  request.title = "Title";
  request.text = "# Title\nBody";
  request.mode = RenderMode::richText;
  request.theme = {{"--qd-color-text", "#AABBCC"}};
  request.appearance = EditorAppearance::dark;
  request.typography = EditorTypography{.fontSize = 18, .fontText = "Inter"};
  request.attachmentSources = {{"a.png", "ravonotes-asset://a.png"}};
  request.wikiLinks = {std::nullopt, RenderWikiLink{"ravonotes://open?id=x"}};
  return request;
}

TEST(RenderProtocolTest, EncodesInOrderAndRoundTrips) {
  RenderRequest request = sample();
  json encoded = json::parse(request.toJSON().dump());
  EXPECT_FALSE(encoded.contains("attachmentSizes"));
  EXPECT_EQ(request.toJSON().begin().key(), "v");
  EXPECT_EQ(RenderRequest::fromJSON(encoded), request);
  request.attachmentSizes = std::map<std::string, std::int64_t>{{"a.png", 0}};
  EXPECT_EQ(RenderRequest::fromJSON(json::parse(request.toJSON().dump())), request);
  encoded["attachmentSizes"] = nullptr;
  EXPECT_FALSE(RenderRequest::fromJSON(encoded).attachmentSizes);
}

TEST(RenderProtocolTest, StrictReadingRules) {
  struct Case {
    const char* name;
    std::function<void(json&)> change;
    std::string description;
    std::string path;
  };
  const Case cases[] = {
      {"extra key before version", [](json& j) { j["extra"] = 1, j["v"] = 2; }, "Unknown field extra", ""},
      {"version 2", [](json& j) { j["v"] = 2; }, "Unsupported render protocol version 2", "v"},
      {"version -1", [](json& j) { j["v"] = -1; }, "Unsupported render protocol version -1", "v"},
      {"no prefix",
       [](json& j) {
         j["theme"] = {{"color-text", "#000000"}};
       },
       "Not a theme token map", "theme"},
      {"unknown token",
       [](json& j) {
         j["theme"] = {{"--qd-nope", "#000000"}};
       },
       "Not a theme token map", "theme"},
      {"short colour",
       [](json& j) {
         j["theme"] = {{"--qd-color-text", "#000"}};
       },
       "Not a theme token map", "theme"},
      {"colour name",
       [](json& j) {
         j["theme"] = {{"--qd-color-text", "red"}};
       },
       "Not a theme token map", "theme"},
      {"typography key", [](json& j) { j["typography"]["font"] = "x"; }, "Unknown field font", "typography"},
      {"bad font", [](json& j) { j["typography"]["fontCode"] = "a;b"; }, "A font the editor would reject",
       "typography"},
      {"negative size",
       [](json& j) {
         j["attachmentSizes"] = {{"a", -1}};
       },
       "Negative size", "attachmentSizes"},
      {"link key",
       [](json& j) {
         j["wikiLinks"] = json::array({{{"href", "x"}, {"title", "t"}}});
       },
       "Unknown field title", "wikiLinks.Index 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json encoded = json::parse(sample().toJSON().dump());
    c.change(encoded);
    try {
      (void)RenderRequest::fromJSON(encoded);
      ADD_FAILURE() << "read";
    } catch (const DecodingError& error) {
      EXPECT_EQ(error.kind, DecodingError::Kind::dataCorrupted);
      EXPECT_EQ(error.description(), c.description);
      EXPECT_EQ(error.pathText(), c.path);
    }
  }
  json encoded = json::parse(sample().toJSON().dump());
  encoded["v"] = "1";
  EXPECT_THROW((void)RenderRequest::fromJSON(encoded), DecodingError);
  encoded = json::parse(sample().toJSON().dump());
  encoded.erase("wikiLinks");
  EXPECT_THROW((void)RenderRequest::fromJSON(encoded), DecodingError);
  encoded = json::parse(sample().toJSON().dump());
  encoded["wikiLinks"] = json::array({json::object()});
  EXPECT_THROW((void)RenderRequest::fromJSON(encoded), DecodingError);
  encoded["theme"] = json::object();
  encoded["typography"] = json::object();
  encoded["wikiLinks"] = json::array({nullptr, {{"href", "h"}}});
  RenderRequest read = RenderRequest::fromJSON(encoded);
  EXPECT_FALSE(read.wikiLinks[0]);
  EXPECT_EQ(read.wikiLinks[1]->href, "h");
}

TEST(RenderProtocolTest, ResultIgnoresExtraKeysAndNeedsHeadings) {
  RenderResult result = RenderResult::fromJSON(
      json::parse(R"({"html":"<h1 id=\"a\">A</h1>","headings":[{"level":9,"text":"A","anchor":"a"}],"x":1})"));
  EXPECT_EQ(result.headings, (std::vector<RenderedHeading>{{9, "A", "a"}}));
  EXPECT_EQ(RenderResult::fromJSON(json::parse(result.toJSON().dump())), result);
  EXPECT_THROW((void)RenderResult::fromJSON(json::parse(R"({"html":""})")), DecodingError);
}

}  // namespace
}  // namespace ravo
