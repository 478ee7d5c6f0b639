#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "DocumentImages.h"
#include "RavoNotesCore/DocumentExport/RichTextPackage.h"
#include "RavoNotesCore/RichText/RTFReader.h"

namespace ravo {
namespace {

using testing::jpegOf;
using testing::pngOf;

// A note with every kind of content, as the renderer's JSON gives it.
constexpr const char* fixture = R"json({"blocks": [
  {"kind": "paragraph", "heading": 1, "runs": [{"text": "Trip {notes} \\ plan"}]},
  {"kind": "paragraph", "runs": [{"text": "plain "}, {"text": "bold", "bold": true}, {"text": " "},
    {"text": "italic", "italic": true}, {"text": " "}, {"text": "under", "underline": true}, {"text": " "},
    {"text": "gone", "strike": true}, {"text": " "}, {"text": "mono", "code": true}, {"text": " "},
    {"text": "marked", "highlight": "#ffee00"}, {"text": " "},
    {"text": "site", "href": "https://example.com/a?b=1"}, {"br": true}, {"text": "Zoë 🚀"}]},
  {"kind": "paragraph", "list": {"id": 11, "level": 0, "kind": "bullet"}, "runs": [{"text": "apples"}]},
  {"kind": "paragraph", "list": {"id": 12, "level": 1, "kind": "ordered", "start": 4}, "runs": [{"text": "fourth"}]},
  {"kind": "paragraph", "list": {"id": 12, "level": 1, "kind": "ordered", "continued": true},
   "runs": [{"text": "more of fourth"}]},
  {"kind": "code", "text": "let x = {1}\nprint(x)"
},
  {"kind": "paragraph", "quote": 1, "runs": [{"text": "quoted"}]},
  {"kind": "paragraph", "runs": [{"image": "shot.png", "alt": "Screenshot", "width": 300},
    {"image": "photo.jpg", "alt": "Photo"}, {"image": "lost.png", "alt": "Lost & <found>"},
    {"image": "notes.txt", "alt": "Text"}, {"image": "shot.png", "alt": "Again"}]},
  {"kind": "table", "rows": [[{"runs": [{"text": "Name"}], "header": true}, {"runs": [{"text": "Qty"}], "header": true}],
                             [{"runs": [{"text": "pear"}]}, {"runs": [{"text": "2"}], "align": "right"}]]},
  {"kind": "rule"}
]
})json";

struct Resolver {
  std::map<std::string, std::string> files;
  std::map<std::string, int> calls;
  PictureResolver function() {
    return [this](const std::string& reference) -> std::optional<std::string> {
      ++calls[reference];
      const auto found = files.find(reference);
      if (found == files.end()) return std::nullopt;
      return found->second;
    };
  }
};

std::string plainText(const RichText::Paragraph& paragraph) {
  std::string out;
  for (const RichText::Run& run : paragraph.runs) out += run.text;
  return out;
}

const RichText::Run* runWithText(const RichText::Paragraph& paragraph, const std::string& text) {
  for (const RichText::Run& run : paragraph.runs) {
    if (run.text == text) return &run;
  }
  return nullptr;
}

TEST(RichTextPackageTest, ReadsBackThroughTheRTFReader) {
  Resolver resolver{.files = {{"shot.png", pngOf(1200, 800)}, {"photo.jpg", jpegOf(40, 30)}, {"notes.txt", "text"}}};
  const std::string rtf = RichTextPackage::rtf(DocModel::fromJSON(fixture), resolver.function());
  ASSERT_TRUE(std::all_of(rtf.begin(), rtf.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  const RichText::Document document = RichText::readRTF(rtf);
  ASSERT_GE(document.paragraphs.size(), 10u);
  const auto& p = document.paragraphs;

  EXPECT_EQ(plainText(p[0]), "Trip {notes} \\ plan");
  EXPECT_TRUE(p[0].runs[0].bold);

  EXPECT_EQ(plainText(p[1]), "plain bold italic under gone mono marked site\u2028Zoë 🚀");
  struct Style {
    const char* text;
    bool bold, italic, underline, strike, fixedPitch;
  };
  for (const Style& style : std::vector<Style>{{"plain ", false, false, false, false, false},
                                               {"bold", true, false, false, false, false},
                                               {"italic", false, true, false, false, false},
                                               {"under", false, false, true, false, false},
                                               {"gone", false, false, false, true, false},
                                               {"mono", false, false, false, false, true}}) {
    SCOPED_TRACE(style.text);
    const RichText::Run* run = runWithText(p[1], style.text);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->bold, style.bold);
    EXPECT_EQ(run->italic, style.italic);
    EXPECT_EQ(run->underline, style.underline);
    EXPECT_EQ(run->strike, style.strike);
    EXPECT_EQ(run->fixedPitch, style.fixedPitch);
  }
  const RichText::Run* link = runWithText(p[1], "site");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->link, "https://example.com/a?b=1");

  EXPECT_EQ(plainText(p[2]), "apples");
  ASSERT_EQ(p[2].lists.size(), 1u);
  EXPECT_FALSE(p[2].lists[0].isOrdered());
  EXPECT_EQ(plainText(p[3]), "fourth");
  ASSERT_EQ(p[3].lists.size(), 2u);
  EXPECT_TRUE(p[3].lists[1].isOrdered());
  EXPECT_EQ(p[3].lists[0].startingItemNumber, 4);
  EXPECT_EQ(plainText(p[4]), "more of fourth");
  EXPECT_TRUE(p[4].lists.empty());

  EXPECT_EQ(plainText(p[5]), "let x = {1}\u2028print(x)");
  EXPECT_TRUE(p[5].runs[0].fixedPitch);
  EXPECT_EQ(plainText(p[6]), "quoted");

  // Pictures: two distinct ones embedded, the repeat embedded again, the
  // missing and the unusable as their alternative text.
  ASSERT_EQ(document.attachments.size(), 3u);
  EXPECT_EQ(document.attachments[0].contents, pngOf(1200, 800));
  EXPECT_EQ(document.attachments[1].contents, jpegOf(40, 30));
  EXPECT_EQ(document.attachments[2].contents, pngOf(1200, 800));
  EXPECT_EQ(plainText(p[7]), "\uFFFC\uFFFC[Lost & <found>][Text]\uFFFC");
  EXPECT_EQ(resolver.calls,
            (std::map<std::string, int>{{"shot.png", 1}, {"photo.jpg", 1}, {"lost.png", 1}, {"notes.txt", 1}}));

  EXPECT_NE(plainText(p[8]).find("Name"), std::string::npos);
  EXPECT_TRUE(runWithText(p[8], "Name")->bold);
}

// Width in twips: the run's width (rounded) or the picture's, at most 5.9
// inches; the height keeps the picture's aspect ratio.
TEST(RichTextPackageTest, SizesPictures) {
  struct Case {
    std::optional<double> width;
    std::string goal;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "\\picwgoal8496\\pichgoal5664"},
      {300, "\\picwgoal4500\\pichgoal3000"},
      {300.5, "\\picwgoal4515\\pichgoal3010"},
      {0.4, "\\picwgoal15\\pichgoal10"},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.goal);
    DocModel model{{DocModel::Block{.runs = std::vector<DocModel::Run>{{.image = "a.png", .width = row.width}}}}};
    const std::string rtf =
        RichTextPackage::rtf(model, [](const std::string&) { return std::optional(pngOf(1200, 800)); });
    EXPECT_NE(rtf.find("\\pngblip\\picw1200\\pich800" + row.goal), std::string::npos) << rtf;
  }
}

TEST(RichTextPackageTest, ResolverErrorsEndTheWriting) {
  DocModel model{{DocModel::Block{.runs = std::vector<DocModel::Run>{{.image = "a.png"}}}}};
  EXPECT_THROW(
      (void)RichTextPackage::rtf(
          model, [](const std::string&) -> std::optional<std::string> { throw std::runtime_error("unreadable"); }),
      std::runtime_error);
}

// Whatever the model holds, the output is one balanced group the reader
// takes whole.
TEST(RichTextPackageTest, HostileTextStaysText) {
  const std::string nasty = "}{\\rtf1 \\par {\\*\\fldinst x}\" \\'41 \t\x01";
  DocModel model{{DocModel::Block{.runs = std::vector<DocModel::Run>{{.text = nasty, .href = nasty}}},
                  DocModel::Block{.kind = DocModel::Block::Kind::code, .text = nasty}}};
  const std::string rtf = RichTextPackage::rtf(model, {});
  const RichText::Document document = RichText::readRTF(rtf);
  ASSERT_EQ(document.paragraphs.size(), 2u);
  EXPECT_EQ(plainText(document.paragraphs[0]), "}{\\rtf1 \\par {\\*\\fldinst x}\" \\'41 \t");
  EXPECT_EQ(plainText(document.paragraphs[1]), "}{\\rtf1 \\par {\\*\\fldinst x}\" \\'41 \t");
  int depth = 0;
  for (std::size_t i = 0; i < rtf.size(); ++i) {
    if (rtf[i] == '\\') {
      ++i;
      continue;
    }
    if (rtf[i] == '{') ++depth;
    if (rtf[i] == '}' && --depth == 0) {
      EXPECT_EQ(rtf.find_first_not_of('\n', i + 1), std::string::npos);
    }
  }
  EXPECT_EQ(depth, 0);
}

}  // namespace
}  // namespace ravo
