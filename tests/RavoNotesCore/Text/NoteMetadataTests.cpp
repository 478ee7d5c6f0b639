#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "RavoNotesCore/Text/DecodingError.h"
#include "RavoNotesCore/Text/NoteMetadata.h"

namespace ravo {
namespace {

using Json = nlohmann::ordered_json;

TEST(NoteMetadataTest, EncodesWikiLinksWithOnlyPresentMembers) {
  EXPECT_EQ(toJSON(WikiLinkRef{"Note", std::nullopt, std::nullopt}).dump(), R"({"target":"Note"})");
  EXPECT_EQ(toJSON(WikiLinkRef{"Note", "Part", "see"}).dump(), R"({"target":"Note","heading":"Part","alias":"see"})");
  EXPECT_EQ(wikiLinkRefFromJSON(Json::parse(R"({"target":"a","heading":null})")),
            (WikiLinkRef{"a", std::nullopt, std::nullopt}));
}

TEST(NoteMetadataTest, AttachmentMetadataOrderDoesNotMatter) {
  AttachmentRef a =
      attachmentRefFromJSON(Json::parse(R"({"filename":"f","isImage":false,"metadata":{"a":"1","b":"2"}})"));
  AttachmentRef b =
      attachmentRefFromJSON(Json::parse(R"({"filename":"f","isImage":false,"metadata":{"b":"2","a":"1"}})"));
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<AttachmentRef>()(a), std::hash<AttachmentRef>()(b));
}

TEST(NoteMetadataTest, RoundTripsAndFailsWhole) {
  NoteMetadata m;
  m.title = "Title";
  m.subtitle = "sub";
  m.tags = {"work", "home/garden"};
  m.openTodos = 2;
  m.doneTodos = 1;
  m.wikiLinks = {WikiLinkRef{"Other", std::nullopt, "alias"}};
  m.headings = {HeadingRef{2, "Section", 4}};
  m.attachments = {AttachmentRef{"pic.png", true, {{"width", "30"}}}};
  m.hasCode = true;
  m.isEmpty = false;
  Json json = toJSON(m);
  EXPECT_EQ(json.dump(),
            R"({"title":"Title","subtitle":"sub","tags":["work","home/garden"],"openTodos":2,"doneTodos":1,)"
            R"("wikiLinks":[{"target":"Other","alias":"alias"}],"headings":[{"level":2,"text":"Section","line":4}],)"
            R"("attachments":[{"filename":"pic.png","isImage":true,"metadata":{"width":"30"}}],)"
            R"("hasCode":true,"hasInlineCode":false,"isEmpty":false})");
  EXPECT_EQ(noteMetadataFromJSON(json), m);

  Json missing = json;
  missing.erase("isEmpty");
  EXPECT_THROW((void)noteMetadataFromJSON(missing), DecodingError);
  Json wrongType = json;
  wrongType["openTodos"] = "2";
  EXPECT_THROW((void)noteMetadataFromJSON(wrongType), DecodingError);
  Json badNested = json;
  badNested["headings"][0].erase("line");
  EXPECT_THROW((void)noteMetadataFromJSON(badNested), DecodingError);
  Json badMetadata = json;
  badMetadata["attachments"][0]["metadata"]["n"] = 3;
  EXPECT_THROW((void)noteMetadataFromJSON(badMetadata), DecodingError);
}

}  // namespace
}  // namespace ravo
