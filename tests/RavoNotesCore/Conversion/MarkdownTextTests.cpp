#include <gtest/gtest.h>

#include "RavoNotesCore/Conversion/MarkdownText.h"

namespace ravo::HTMLToMarkdown {
namespace {

struct Case {
  const char* input;
  const char* expected;
};

void expectAll(std::string (*function)(std::string_view), std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(function(c.input), c.expected);
  }
}

TEST(MarkdownTextTest, CollapsesHTMLWhiteSpaceButNotNoBreakSpaces) {
  expectAll(collapseWhitespace, {
                                    {"a   \n\t b", "a b"},
                                    {" \r\n\f ", " "},
                                    {"", ""},
                                    {"a\u00A0\u00A0b", "a\u00A0\u00A0b"},
                                    {"a\vb", "a\vb"},
                                });
}

TEST(MarkdownTextTest, EscapesOnlyWhatWouldReadAsMarkup) {
  expectAll(escapeText, {
                            {"_a", "\\_a"},
                            {"a_b", "a_b"},
                            {"snake_case", "snake_case"},
                            {"a_", "a\\_"},
                            {"a _b", "a \\_b"},
                            {"$5", "\\$5"},
                            {"a $ b", "a $ b"},
                            {"x ~ y", "x ~ y"},
                            {"~x", "\\~x"},
                            {" ~ x", " \\~ x"},
                            {"<!--", "\\<!--"},
                            {"x <y", "x <y"},
                            {"==", "\\=\\="},
                            {"a==b", "a\\=\\=b"},
                            {"a=b", "a=b"},
                            {"=a", "\\=a"},
                            {"[x]", "\\[x\\]"},
                            {"a * b", "a \\* b"},
                            {"`code` \\", "\\`code\\` \\\\"},
                            {"# + - > | 1.", "# + - > | 1."},
                            {"see http://a.b/_x_. ok", "see http://a.b/_x_. ok"},
                            {"(https://e.com/_b)", "(https://e.com/_b)"},
                            {"xhttp://a.b/_y", "xhttp://a.b/\\_y"},
                            {"\u00E9_\u00E9", "\u00E9_\u00E9"},
                            {"\u0663_\u0663", "\u0663_\u0663"},
                        });
}

TEST(MarkdownTextTest, FindsBareAddressEnds) {
  struct AddressCase {
    const char32_t* scalars;
    std::size_t start;
    std::optional<std::size_t> end;
  };
  const AddressCase cases[] = {
      {U"http://a.b", 0, 10},        {U"HTTPS://A.B/c).", 0, 13},      {U"x http://a.b<y", 2, 12},
      {U"(http://a.b)", 1, 11},      {U"\u00A0http://a\u00A0b", 1, 9}, {U"xhttp://a.b", 1, std::nullopt},
      {U"http:/a", 0, std::nullopt}, {U"ftp://a", 0, std::nullopt},    {U"h", 0, std::nullopt},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start);
    EXPECT_EQ(bareURLEnd(c.scalars, c.start), c.end);
  }
}

TEST(MarkdownTextTest, WrapsEachLineWithMarginsOutside) {
  struct WrapCase {
    const char* text;
    const char* marker;
    const char* expected;
  };
  const WrapCase cases[] = {
      {" bold ", "**", " **bold** "},  {"a\nb", "**", "**a**\n**b**"},
      {" \t\u00A0", "*", " \t\u00A0"}, {"", "*", ""},
      {"a\n\nb", "~", "~a~\n\n~b~"},   {"\u00A0x y\t", "==", "\u00A0==x y==\t"},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(wrapMarker(c.text, c.marker), c.expected);
  }
}

TEST(MarkdownTextTest, FencesCodeSpansPerLine) {
  expectAll(codeSpan, {
                          {"a", "`a`"},
                          {"a`b", "``a`b``"},
                          {"`a", "`` `a ``"},
                          {"a``b`", "``` a``b` ```"},
                          {"a\n\nb", "`a`\n\n`b`"},
                          {"a\n  \nb", "`a`\n  \n`b`"},
                          {"x\u00A0y", "`x y`"},
                      });
}

TEST(MarkdownTextTest, EscapesLineStartsThatWouldReadAsBlocks) {
  expectAll(escapeLineStart, {
                                 {"", ""},
                                 {"# word", "\\# word"},
                                 {"#", "\\#"},
                                 {"###### x", "\\###### x"},
                                 {"####### word", "####### word"},
                                 {"#tag", "#tag"},
                                 {"- x", "\\- x"},
                                 {"-x", "-x"},
                                 {"+", "\\+"},
                                 {"---", "\\---"},
                                 {"- - -", "\\- - -"},
                                 {"> q", "\\> q"},
                                 {">q", "\\>q"},
                                 {"===", "\\==="},
                                 {"=a", "=a"},
                                 {"1. x", "1\\. x"},
                                 {"2024) x", "2024\\) x"},
                                 {"1.", "1\\."},
                                 {"1.5", "1.5"},
                                 {"1234567890. x", "1234567890. x"},
                                 {"123456789. x", "123456789\\. x"},
                                 {"a. x", "a. x"},
                             });
}

TEST(MarkdownTextTest, TidiesSpacesWithoutMergingNoBreakSpaces) {
  expectAll(tidySpaces, {
                            {"a\u00A0\u00A0b", "a  b"},
                            {"a    b", "a b"},
                            {"\t a \t", "a"},
                            {"a\t\tb", "a\t\tb"},
                            {"\u00A0", ""},
                            {"a \u00A0 b", "a   b"},
                        });
}

}  // namespace
}  // namespace ravo::HTMLToMarkdown
