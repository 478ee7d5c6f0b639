#include <gtest/gtest.h>

#include <string>

#include "RavoNotesCore/RichText/AttributedStringToMarkdown.h"

namespace ravo {
namespace {

using RichText::Document;
using RichText::Paragraph;
using RunSpec = RichText::Run;
using RichText::TextList;

RunSpec text(std::string value) {
  RunSpec run;
  run.text = std::move(value);
  return run;
}
RunSpec styled(std::string value, const std::string& flags, std::optional<std::string> link = std::nullopt) {
  RunSpec run = text(std::move(value));
  run.link = std::move(link);
  run.bold = flags.find('b') != std::string::npos;
  run.italic = flags.find('i') != std::string::npos;
  run.underline = flags.find('u') != std::string::npos;
  run.strike = flags.find('s') != std::string::npos;
  run.fixedPitch = flags.find('m') != std::string::npos;
  return run;
}
Paragraph paragraph(std::vector<RunSpec> runs, std::vector<TextList> lists = {}) {
  return Paragraph{std::move(lists), std::move(runs)};
}

const TextList decimal{"{decimal}.", 1};
const TextList alpha{"{lower-alpha})", 1};
const TextList disc{"{disc}", 1};

TEST(AttributedStringToMarkdownTest, ParagraphsRunsAndLinks) {
  struct Case {
    const char* name;
    std::vector<Paragraph> paragraphs;
    std::string markdown;
  };
  const Case cases[] = {
      {"no merging across styles", {paragraph({styled("a", "b"), styled("b", "bi")})}, "**a*****b***"},
      {"escaping and line starts", {paragraph({text("# not a heading *x*")})}, "\\# not a heading \\*x\\*"},
      {"bare address link", {paragraph({styled("https://a.example", "u", "https://a.example")})}, "https://a.example"},
      {"titled link, no underline",
       {paragraph({styled("Site ", "u", "https://a.example/x (1)")})},
       "[Site](https://a.example/x%20%281%29)"},
      {"mail address", {paragraph({styled("me@a.example", "", "mailto:me@a.example")})}, "me@a.example"},
      {"file link keeps its text", {paragraph({styled("doc", "", "file:///etc/passwd")})}, "doc"},
      {"line separator", {paragraph({text("one\u2028two")})}, "one\ntwo"},
      {"strike then underline", {paragraph({styled("gone", "s"), styled("under", "u")})}, "~~gone~~under"},
      {"underline then strike", {paragraph({styled("under", "u"), styled("gone", "s")})}, "under~~gone~~"},
      {"monospace paragraph is code", {paragraph({styled("let x = *y*", "m")})}, "```\nlet x = *y*\n```"},
      {"one word in monospace is a span", {paragraph({text("call "), styled("f()", "m")})}, "call `f()`"},
      {"empty paragraphs", {paragraph({text("a")}), paragraph({}), paragraph({text("b")})}, "a\n\nb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = AttributedStringToMarkdown::convert(Document{c.paragraphs, {}});
    EXPECT_EQ(result.markdown, c.markdown);
    EXPECT_TRUE(result.warnings.empty());
  }
}

TEST(AttributedStringToMarkdownTest, ListsNumberNestAndRestart) {
  const Document document{{
                              paragraph({text("one")}, {decimal}),
                              paragraph({text("two\u2028more")}, {decimal}),
                              paragraph({text("inner")}, {decimal, disc}),
                              paragraph({text("three")}, {decimal}),
                              paragraph({text("\t3.\ttyped marker")}, {decimal}),
                              paragraph({text("a)\talpha gives decimal")}, {alpha}),
                              paragraph({text("?\tunknown marker stays")}, {disc}),
                              paragraph({}, {disc}),
                              paragraph({text("between")}),
                              paragraph({text("again")}, {decimal}),
                          },
                          {}};
  EXPECT_EQ(AttributedStringToMarkdown::convert(document).markdown,
            "1. one\n"
            "2. two\n\tmore\n"
            "\t- inner\n"
            "3. three\n"
            "4. typed marker\n"
            "1. alpha gives decimal\n"
            "- ?\tunknown marker stays\n"
            "-\n"
            "between\n"
            "1. again");
}

TEST(AttributedStringToMarkdownTest, PicturesAreStoredOncePerPictureAndName) {
  const std::string png = "\x89PNG\r\n\x1a\n-one";
  const std::string other = "\x89PNG\r\n\x1a\n-two";
  const std::string jpeg = "\xff\xd8\xff-jpeg";
  std::vector<RichText::Attachment> attachments = {
      {"Attachment 2.png", png}, {"Attachment 2.png", png},   {"Diagram.png", png}, {"photo.jpg", jpeg},
      {"photo.jpg", other},      {"notes.txt", "plain text"}, {std::nullopt, ""},
  };
  std::vector<RunSpec> runs;
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    RunSpec run = text("\uFFFC");
    run.attachment = i;
    runs.push_back(run);
  }
  const auto result = AttributedStringToMarkdown::convert(Document{{paragraph(runs)}, attachments});
  EXPECT_EQ(result.markdown, "![](image.png)![](image.png)![](Diagram.png)![](photo.jpg)![](photo%202.jpg)");
  ASSERT_EQ(result.images.size(), 4u);
  EXPECT_EQ(result.images[0].filename, "image.png");
  EXPECT_EQ(result.images[3].filename, "photo 2.jpg");
  EXPECT_EQ(result.images[3].data, other);
  EXPECT_EQ(result.warnings, std::vector<std::string>{"2 attachment(s) that are not images were skipped"});
}

TEST(AttributedStringToMarkdownTest, RTFAsWordProcessorsWriteIt) {
  const std::string rtf =
      R"({\rtf1\ansi\ansicpg1252\cocoartf2759)"
      "\n"
      R"({\fonttbl\f0\fswiss\fcharset0 Helvetica;\f1\fnil\fcharset0 Menlo-Regular;})"
      "\n"
      R"({\*\expandedcolortbl;;})"
      "\n"
      R"({\*\listtable{\list\listtemplateid1\listhybrid{\listlevel\levelnfc0\levelnfcn0\leveljc0\leveljcn0\levelfollow0\levelstartat1\levelspace360\levelindent0{\*\levelmarker \{decimal\}.}{\leveltext\leveltemplateid1\'02\'00.;}{\levelnumbers\'01;}\fi-360\li720\lin720 }{\listname ;}\listid1}})"
      "\n"
      R"({\*\listoverridetable{\listoverride\listid1\listoverridecount0\ls1}})"
      "\n"
      R"(\pard\f0\fs24 \cf0 Shopping for \b Saturday\b0 :\)"
      "\n"
      R"(\pard\tx220\li720\fi-720\ls1\ilvl0\cf0 {\listtext	1.	}eggs\)"
      "\n"
      R"({\listtext	2.	}{\field{\*\fldinst{HYPERLINK "https://example.com/milk"}}{\fldrslt milk}}\)"
      "\n"
      R"(\pard\f1 brew --version\)"
      "\n"
      R"(})";
  EXPECT_EQ(AttributedStringToMarkdown::convertRTF(rtf).markdown,
            "Shopping for **Saturday**:\n1. eggs\n2. [milk](https://example.com/milk)\n```\nbrew --version\n```");
}

TEST(AttributedStringToMarkdownTest, RTFAsWordWritesIt) {
  // Bullets through a Symbol-font \listtext, a list override table, a table
  // cell row, a Courier paragraph, a picture in \shppict with its fallback.
  const std::string rtf =
      R"({\rtf1\adeflang1025\ansi\ansicpg1252\uc1\deff0{\fonttbl{\f0\froman\fcharset0\fprq2 Times New Roman;})"
      R"({\f2\fmodern\fcharset0\fprq1 Courier New;}{\f3\fbidi\froman\fcharset2\fprq2 Symbol;}})"
      R"({\colortbl;\red0\green0\blue0;}{\stylesheet{\ql \f0 Normal;}}{\*\rsidtbl \rsid1}{\info{\author X}})"
      R"({\*\listtable{\list\listtemplateid-1{\listlevel\levelnfc23\levelstartat1{\leveltext\'01\u-3913 ?;}{\levelnumbers;}\f3}\listid100}})"
      R"({\*\listoverridetable{\listoverride\listid100\listoverridecount0\ls1}})"
      "\n"
      R"(\pard\plain \f0 Intro with \i emphasis\i0 .\par)"
      "\n"
      R"({\listtext\pard\plain\f3 \'b7\tab}\pard\plain \fi-360\li720\ls1 \f0 first point\par)"
      "\n"
      R"({\listtext\pard\plain\f3 \'b7\tab}\pard\plain \fi-360\li720\ls1 \f0 second point\par)"
      "\n"
      R"(\pard\plain \f2 int main();\par)"
      "\n"
      R"(\pard\plain \f0 {\*\shppict{\pict\pngblip 89504e470d0a1a0a00}}{\nonshppict{\pict\wmetafile8 0100}}\par})";
  const auto result = AttributedStringToMarkdown::convertRTF(rtf);
  EXPECT_EQ(result.markdown,
            "Intro with *emphasis*.\n- first point\n- second point\n```\nint main();\n```\n![](image.png)");
  ASSERT_EQ(result.images.size(), 1u);
  EXPECT_TRUE(result.warnings.empty());
}

}  // namespace
}  // namespace ravo
