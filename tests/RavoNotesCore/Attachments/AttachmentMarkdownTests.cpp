#include <gtest/gtest.h>

#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

const std::string kEAcute = "\xC3\xA9";       // U+00E9
const std::string kECombining = "e\xCC\x81";  // e + U+0301

TEST(AttachmentMarkdownTest, LinkForNames) {
  struct Row {
    std::string name;
    std::string expected;
  };
  const Row rows[] = {
      {"photo.JPG", "![](photo.JPG)"},
      {"Scan.HEIC", "![](Scan.HEIC)"},
      {"Report 2024.pdf", R"([Report 2024.pdf](Report%202024.pdf)<!-- {"preview":"true","embed":"true"} -->)"},
      {"Doc.PDF", R"([Doc.PDF](Doc.PDF)<!-- {"preview":"true","embed":"true"} -->)"},
      {"notes.txt", R"([notes.txt](notes.txt)<!-- {"embed":"true"} -->)"},
      {"a[1].txt", R"([a\[1\].txt](a%5B1%5D.txt)<!-- {"embed":"true"} -->)"},
      {"README", R"([README](README)<!-- {"embed":"true"} -->)"},
      {".png", R"([.png](.png)<!-- {"embed":"true"} -->)"},
      {"caf" + kEAcute + ".txt", "[caf" + kEAcute + R"(.txt](caf%C3%A9.txt)<!-- {"embed":"true"} -->)"},
      {"50%.txt", R"([50%.txt](50%25.txt)<!-- {"embed":"true"} -->)"},
      {"a\\b.txt", R"([a\\b.txt](a%5Cb.txt)<!-- {"embed":"true"} -->)"},
      {"x/y.txt", R"([x/y.txt](x%2Fy.txt)<!-- {"embed":"true"} -->)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(AttachmentMarkdown::link(row.name), row.expected);
  }
}

TEST(AttachmentMarkdownTest, ParseAcceptsAndRefusesLines) {
  struct Row {
    std::string line;
    bool parses;
    std::string destination;
    std::optional<std::string> json;
  };
  const Row rows[] = {
      {"[a](b.pdf)<!-- x -->", false, "", std::nullopt},
      {"[a](b.pdf) more", false, "", std::nullopt},
      {"[a](b c.pdf)", false, "", std::nullopt},
      {"[a](<b c.pdf>)", true, "<b c.pdf>", std::nullopt},
      {"[a](b.pdf)", true, "b.pdf", std::nullopt},
      {"[a](b.pdf)\n", true, "b.pdf", std::nullopt},
      {"[a](b.pdf)\n\n", false, "", std::nullopt},
      {"[a](<>)", true, "<>", std::nullopt},
      {"[a\\]b](c)", true, "c", std::nullopt},
      {"[a]b](c)", false, "", std::nullopt},
      {"[a[b](c)", true, "c", std::nullopt},
      {"[a](b.pdf)\t <!--{\"k\":\"v\"}-->", true, "b.pdf", std::string("{\"k\":\"v\"}")},
      {"[a](b.pdf)<!-- {\n \"k\": \"v\"\n} -->\n", true, "b.pdf", std::string("{\n \"k\": \"v\"\n}")},
      {"![](p.png)", true, "p.png", std::nullopt},
      {"x[a](b)", false, "", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    auto parts = AttachmentMarkdown::parse(row.line);
    ASSERT_EQ(parts.has_value(), row.parses);
    if (!parts) continue;
    EXPECT_EQ(parts->destination, row.destination);
    EXPECT_EQ(parts->json, row.json);
  }
}

TEST(AttachmentMarkdownTest, ParseAndRenderRoundTrip) {
  auto parts = AttachmentMarkdown::parse("![alt \\[x\\]](p%20q.png)");
  ASSERT_TRUE(parts);
  EXPECT_TRUE(parts->bang);
  EXPECT_EQ(parts->title, "alt \\[x\\]");
  EXPECT_EQ(AttachmentMarkdown::render(*parts), "![alt \\[x\\]](p%20q.png)");

  parts = AttachmentMarkdown::parse("[a](b.pdf)  <!--   {\"w\":1}\n-->");
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->gap, "  ");
  EXPECT_EQ(AttachmentMarkdown::render(*parts), "[a](b.pdf)  <!-- {\"w\":1} -->");
}

TEST(AttachmentMarkdownTest, DestinationDecoding) {
  EXPECT_EQ(AttachmentMarkdown::decodedDestination("<b c.pdf>"), "b c.pdf");
  EXPECT_EQ(AttachmentMarkdown::decodedDestination("Caf%C3%A9.pdf"), "Caf" + kEAcute + ".pdf");
  EXPECT_EQ(AttachmentMarkdown::decodedDestination("100%.pdf"), "100%.pdf");  // malformed: kept
  EXPECT_EQ(AttachmentMarkdown::decodedDestination("a%FFb"), "a%FFb");        // not UTF-8: kept
  EXPECT_EQ(AttachmentMarkdown::decodedDestination("a%2"), "a%2");
  EXPECT_EQ(AttachmentMarkdown::unescapedTitle("a\\\\b\\[c\\"), "a\\b[c");
}

TEST(AttachmentMarkdownTest, MetadataReadsInTextOrderAndStringifies) {
  EXPECT_TRUE(AttachmentMarkdown::metadata("[a](b.pdf)").empty());
  EXPECT_TRUE(AttachmentMarkdown::metadata("not a link").empty());
  EXPECT_TRUE(AttachmentMarkdown::metadata("[a](b.pdf)<!-- {\"a\": } -->").empty());
  auto pairs = AttachmentMarkdown::metadataPairs(std::string(R"({"z":"1","a":2,"m":true,"f":false,"n":{"z":1}})"));
  std::vector<std::pair<std::string, std::string>> expected{
      {"z", "1"}, {"a", "2"}, {"m", "1"}, {"f", "0"}, {"n", R"({"z":1})"}};
  EXPECT_EQ(pairs, expected);
  EXPECT_TRUE(AttachmentMarkdown::metadataPairs(std::string("[1,2]")).empty());
  auto fractional = AttachmentMarkdown::metadataPairs(std::string(R"({"w":2.5,"h":100.0})"));
  ASSERT_EQ(fractional.size(), 2u);
  EXPECT_EQ(fractional[0].second, "2.5");
  EXPECT_EQ(fractional[1].second, "100");
}

TEST(AttachmentMarkdownTest, SettingMetadata) {
  struct Row {
    std::string line;
    std::string key;
    std::optional<std::string> value;
    std::optional<std::string> expected;
  };
  const Row rows[] = {
      {"[a](b.pdf)", "w", "100", R"([a](b.pdf)<!-- {"w":"100"} -->)"},
      {R"([a](b.pdf)<!-- {"w":"100"} -->)", "w", std::nullopt, "[a](b.pdf)"},
      {R"([a](b.pdf)  <!-- {"embed":"true","w":200} -->)", "h", "50",
       R"([a](b.pdf)  <!-- {"embed":"true","w":"200","h":"50"} -->)"},
      {R"([a](b.pdf)<!-- {"w":"1","h":"2"} -->)", "w", "3", R"([a](b.pdf)<!-- {"w":"3","h":"2"} -->)"},
      {"[a](b.pdf)", "w", std::nullopt, "[a](b.pdf)"},
      {R"([a](b.pdf)<!-- {oops} -->)", "k", "v", R"([a](b.pdf)<!-- {"k":"v"} -->)"},
      {R"([a](b.pdf)<!-- {"x":[1]} -->)", "k", "a/b", R"([a](b.pdf)<!-- {"x":"[1]","k":"a\/b"} -->)"},
      {"plain text", "k", "v", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line + " / " + row.key);
    EXPECT_EQ(AttachmentMarkdown::settingMetadata(row.line, row.key, row.value), row.expected);
  }
  auto line = AttachmentMarkdown::settingMetadata("[a](b.pdf)", "path", "x/y\n\"q\"");
  ASSERT_TRUE(line);
  EXPECT_EQ(AttachmentMarkdown::metadata(*line).at("path"), "x/y\n\"q\"");
}

TEST(AttachmentMarkdownTest, Renaming) {
  EXPECT_EQ(AttachmentMarkdown::renaming(R"([old.pdf](old.pdf)<!-- {"embed":"true"} -->)", "new name.pdf"),
            R"([new name.pdf](new%20name.pdf)<!-- {"embed":"true"} -->)");
  EXPECT_EQ(AttachmentMarkdown::renaming(R"([My report](old.pdf)<!-- {"embed":"true"} -->)", "new.pdf"),
            R"([My report](new.pdf)<!-- {"embed":"true"} -->)");
  EXPECT_EQ(AttachmentMarkdown::renaming("![](old.png)", "n[1].png"), "![](n%5B1%5D.png)");
  EXPECT_EQ(AttachmentMarkdown::renaming("![old.png](old.png)", "new.png"), "![old.png](new.png)");
  // A title that matches the decoded destination only canonically still follows.
  EXPECT_EQ(AttachmentMarkdown::renaming("[Caf" + kECombining + ".txt](Caf%C3%A9.txt)", "b.txt"), "[b.txt](b.txt)");
  EXPECT_EQ(AttachmentMarkdown::renaming("[a](<a b.txt>)", "c d.txt"), "[a](c%20d.txt)");
  EXPECT_EQ(AttachmentMarkdown::renaming("no link", "x"), std::nullopt);
}

TEST(AttachmentMarkdownTest, RewritingPastedLinksWhateverTheItemOrder) {
  std::string first = AttachmentMarkdown::link("a.pdf");
  std::string second = AttachmentMarkdown::link("b.png");
  std::string text = "Intro \xF0\x9F\x98\x80\n" + first + "\n" + second + "\nend";
  auto offset = [&](const std::string& piece) {
    return static_cast<std::int64_t>(unicode::utf16Offset(text, text.find(piece)));
  };
  auto length = [](const std::string& piece) { return static_cast<std::int64_t>(unicode::toUtf16(piece).size()); };
  PastedAttachment itemA{offset(first), offset(first) + length(first), "a.pdf"};
  PastedAttachment itemB{offset(second), offset(second) + length(second), "b.png"};
  std::map<std::string, std::string> renamed{{"a.pdf", "a 2.pdf"}, {"b.png", "b 2.png"}};
  std::string expected = "Intro \xF0\x9F\x98\x80\n" + AttachmentMarkdown::link("a 2.pdf") + "\n" +
                         AttachmentMarkdown::link("b 2.png") + "\nend";
  EXPECT_EQ(AttachmentMarkdown::rewriting(text, {itemA, itemB}, renamed), expected);
  EXPECT_EQ(AttachmentMarkdown::rewriting(text, {itemB, itemA}, renamed), expected);

  // Ranges that hold no attachment line, or a link to another file, are left alone.
  PastedAttachment wrongFile{itemA.from, itemA.to, "b.png"};
  PastedAttachment notALink{0, 5, "a.pdf"};
  PastedAttachment outOfRange{itemA.from, 100000, "a.pdf"};
  PastedAttachment reversed{itemA.to, itemA.from, "a.pdf"};
  EXPECT_EQ(AttachmentMarkdown::rewriting(text, {wrongFile, notALink, outOfRange, reversed}, renamed), text);
  EXPECT_EQ(AttachmentMarkdown::rewriting(text, {itemA}, {}), text);
  EXPECT_EQ(AttachmentMarkdown::rewriting(text, {itemA}, {{"a.pdf", "a.pdf"}}), text);
}

TEST(AttachmentMarkdownTest, MentionsFilename) {
  std::string name = "Caf" + kEAcute + ".pdf";
  struct Row {
    std::string text;
    bool mentions;
  };
  const Row rows[] = {
      {"see Caf" + kECombining + ".PDF here", true},
      {"[x](Caf%C3%A9.pdf)", true},
      {"plain caf" + kEAcute + ".pdf in prose", true},
      {"cafe.pdf", false},
      {"nothing", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    auto references = AttachmentMarkdown::referencedFilenameKeys({}, row.text);
    EXPECT_EQ(AttachmentMarkdown::mentionsFilename(name, references), row.mentions);
  }
  auto linked = AttachmentMarkdown::referencedFilenameKeys({"PHOTO.jpg"}, "");
  EXPECT_TRUE(AttachmentMarkdown::mentionsFilename("photo.JPG", linked));
  // The URL-path form keeps characters the unreserved form escapes.
  auto pathForm = AttachmentMarkdown::referencedFilenameKeys({}, "file:///x/a%20(1).txt");
  EXPECT_TRUE(AttachmentMarkdown::mentionsFilename("a (1).txt", pathForm));
}

TEST(AttachmentMarkdownTest, ReferencesComeFromTheNoteParser) {
  std::string text = "Title\n\n" + AttachmentMarkdown::link("Scan 1.PDF") + "\n![](Photo%20A.png)\n";
  auto references = AttachmentMarkdown::referencedFilenameKeys(text);
  EXPECT_EQ(references.keys, (std::set<std::string>{"scan 1.pdf", "photo a.png"}));
  EXPECT_TRUE(AttachmentMarkdown::isReferenced("photo a.PNG", text));
  EXPECT_TRUE(AttachmentMarkdown::isReferenced("Scan 1.pdf", text));
  EXPECT_FALSE(AttachmentMarkdown::isReferenced("other.png", text));
}

TEST(AttachmentMarkdownTest, PathExtensionAndImages) {
  EXPECT_EQ(AttachmentMarkdown::pathExtension("report.tar.gz"), "gz");
  EXPECT_EQ(AttachmentMarkdown::pathExtension(".hidden"), std::nullopt);
  EXPECT_EQ(AttachmentMarkdown::pathExtension("README"), std::nullopt);
  EXPECT_EQ(AttachmentMarkdown::pathExtension("a."), std::nullopt);
  EXPECT_TRUE(AttachmentMarkdown::isImage("x.AVIF"));
  EXPECT_FALSE(AttachmentMarkdown::isImage("png"));
  EXPECT_EQ(AttachmentMarkdown::jsonString("a\"\\/\n\r\t\x01"), R"("a\"\\\/\n\r\t\u0001")");
  EXPECT_EQ(AttachmentMarkdown::jsonString("\xFF"), "\"\"");
}

}  // namespace
}  // namespace ravo
