#include <gtest/gtest.h>

#include <string>

#include "RavoNotesCore/RichText/RTFReader.h"

namespace ravo::RichText {
namespace {

// One line per paragraph: its lists, then each run as [flags]"text".
std::string dump(const Document& document) {
  std::string out;
  for (const auto& paragraph : document.paragraphs) {
    for (const auto& list : paragraph.lists)
      out += "<" + list.markerFormat + "@" + std::to_string(list.startingItemNumber) + ">";
    for (const auto& run : paragraph.runs) {
      std::string flags;
      if (run.bold) flags += "b";
      if (run.italic) flags += "i";
      if (run.underline) flags += "u";
      if (run.strike) flags += "s";
      if (run.fixedPitch) flags += "m";
      if (run.link) flags += "=" + *run.link;
      if (run.attachment) flags += "#" + std::to_string(*run.attachment);
      out += "[" + flags + "]\"" + run.text + "\"";
    }
    out += "\n";
  }
  return out;
}

TEST(RTFReaderTest, ReadsStylesFontsTextAndLinks) {
  const char* fonts =
      R"({\fonttbl{\f0\fswiss Helvetica;}{\f1\fmodern Courier;}{\f2\fnil\fprq1 Anything;}{\f3\fnil Menlo-Regular;}{\f4\fcharset204 Times;}})";
  struct Case {
    const char* name;
    std::string body;
    std::string dumped;
  };
  const Case cases[] = {
      {"toggles and groups", R"(\f0 a \b bold\b0  {\i it {\ul under}} \strike s\strike0\par)",
       "[]\"a \"[b]\"bold\"[]\" \"[i]\"it \"[iu]\"under\"[]\" \"[s]\"s\"\n"},
      {"plain resets", R"(\b\i x\plain  y\par)", "[bi]\"x\"[]\" y\"\n"},
      {"monospace by family, pitch and name", R"(\f1 a\f2 b\f3 c\f0 d\par)", "[m]\"abc\"[]\"d\"\n"},
      {"code pages and unicode", R"(caf\'e9 \u8364?\uc0\u8220 q\u8221  {\f4\'c0}\par)", "[]\"café €“q” А\"\n"},
      {"surrogate pair", R"(\u-10179?\u-8704?\par)", "[]\"😀\"\n"},
      {"line, tab and symbols", R"(a\line b\tab c\~d\emdash\par)", "[]\"a\u2028b\tc\u00A0d—\"\n"},
      {"hyperlink field",
       R"({\field{\*\fldinst{HYPERLINK "https://example.com/a b"}}{\fldrslt{\ul Example}}} after\par)",
       "[u=https://example.com/a b]\"Example\"[]\" after\"\n"},
      {"ignorable and skipped destinations", R"({\*\unknown hidden}{\info{\title T}}{\colortbl;\red0;}shown\par)",
       "[]\"shown\"\n"},
      {"escaped braces", R"(\{x\}\\\par)", "[]\"{x}\\\"\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dump(readRTF(std::string(R"({\rtf1\ansi\ansicpg1252)") + fonts + c.body + "}")), c.dumped);
  }
}

TEST(RTFReaderTest, ReadsListsAndPictures) {
  const std::string png = "\x89PNG\r\n\x1a\nrest";
  std::string hex;
  for (const unsigned char c : png) {
    static const char digits[] = "0123456789abcdef";
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  const std::string rtf =
      std::string(R"({\rtf1\ansi)") +
      R"({\*\listtable{\list\listtemplateid1{\listlevel\levelnfc0\levelstartat3{\*\levelmarker \{decimal\}.}{\leveltext\'02\'00.;}{\levelnumbers\'01;}})"
      R"({\listlevel\levelnfc23{\leveltext\'01\u8226 ;}{\levelnumbers;}}\listid7}})"
      R"({\*\listoverridetable{\listoverride\listid7\listoverridecount0\ls1}})"
      R"(\pard\ls1\ilvl0 {\listtext	3.	}first\par)"
      R"(\pard\ls1\ilvl1 {\listtext	\u8226 	}inner\par)"
      R"(\pard plain {\pict\pngblip\picw10 )" +
      hex + R"(}{\pict\wmetafile8 0102} {\pict\jpegblip\bin3 )" + std::string("\xff\xd8\xff", 3) + R"(}\par})";
  const Document document = readRTF(rtf);
  EXPECT_EQ(dump(document),
            "<{decimal}.@3>[]\"first\"\n"
            "<{decimal}.@3><{disc}@1>[]\"inner\"\n"
            "[]\"plain \"[#0]\"\uFFFC\"[#1]\"\uFFFC\"[]\" \"[#2]\"\uFFFC\"\n");
  ASSERT_EQ(document.attachments.size(), 3u);
  EXPECT_EQ(document.attachments[0].contents, png);
  EXPECT_EQ(document.attachments[1].contents, "");  // not a picture format we read
  EXPECT_EQ(document.attachments[2].contents, std::string("\xff\xd8\xff", 3));
}

TEST(RTFReaderTest, PackageFilesAreReadByNameOnly) {
  std::vector<std::string> asked;
  const PackageFiles files = [&](const std::string& name) -> std::optional<std::string> {
    asked.push_back(name);
    if (name == "Pasted Graphic.png") return std::string("bytes");
    return std::nullopt;
  };
  const Document document =
      readRTF(R"({\rtf1 a{{\NeXTGraphic Pasted Graphic.png \width100 \height100 \appleattachmentpadding0}\'ac}b)"
              R"({{\NeXTGraphic ../evil.png \width1}\'ac}\par})",
              files);
  EXPECT_EQ(dump(document), "[]\"a\"[#0]\"\uFFFC\"[]\"b\"[#1]\"\uFFFC\"\n");
  EXPECT_EQ(asked, std::vector<std::string>{"Pasted Graphic.png"});
  EXPECT_EQ(document.attachments[0], (Attachment{"Pasted Graphic.png", "bytes"}));
  EXPECT_EQ(document.attachments[1].contents, "");
}

TEST(RTFReaderTest, HostileInputStaysBounded) {
  // A million open groups, a \bin longer than the input, a truncated escape.
  std::string deep = R"({\rtf1 )" + std::string(1'000'000, '{') + "deep" + std::string(1'000'000, '}') + "ok\\par}";
  EXPECT_EQ(dump(readRTF(deep)), "[]\"ok\"\n");
  EXPECT_EQ(dump(readRTF(R"({\rtf1 a{\pict\pngblip\bin999999 xy}b\par})")), "[]\"a\"[#0]\"\uFFFC\"\n");
  EXPECT_EQ(dump(readRTF(R"({\rtf1 a\')")), "[]\"a\"\n");
  EXPECT_EQ(dump(readRTF("")), "");
}

}  // namespace
}  // namespace ravo::RichText
