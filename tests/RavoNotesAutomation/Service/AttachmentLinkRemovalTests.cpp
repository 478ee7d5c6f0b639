#include <gtest/gtest.h>

#include "RavoNotesAutomation/Service/AttachmentLinkRemoval.h"

namespace ravo {
namespace {

struct RemovalCase {
  const char* name;
  std::string filename;
  std::string text;
  std::optional<std::string> expected;
};

TEST(AttachmentLinkRemovalTest, Table) {
  const RemovalCase cases[] = {
      {"case-insensitive name", "Photo.PNG", "Title\n![](photo.png)\nafter\n", "Title\nafter\n"},
      {"decomposed name matches precomposed link", "Cafe\xCC\x81.jpg", "T\n![](Caf\xC3\xA9.jpg)\n", "T\n"},
      {"two links on one line", "a.png", "T\n![](a.png) ![](a.png)\nx", "T\nx"},
      {"comment on the same line", "r.pdf", "T\n[r.pdf](r.pdf)<!-- {\"preview\":\"true\"} -->\nx\n", "T\nx\n"},
      {"comment opening on the next line", "a.png", "T\n![](a.png) <!--\n{\"a\":\"b\"} -->\nx", "T\nx"},
      {"other text keeps the line", "a.png", "T\nsee ![](a.png) here\n", "T\nsee  here\n"},
      {"nested and escaped brackets", "a.png", "T\n![x [y] \\] z](a.png)\n", "T\n"},
      {"angle destination", "a b.png", "T\n![](<a b.png>)\n", "T\n"},
      {"balanced parentheses", "a(1).png", "T\n![](a(1).png)\n", "T\n"},
      {"double-quoted title", "a.png", "T\n![](a.png \"t\")\n", "T\n"},
      {"single-quoted title", "a.png", "T\n![](a.png 't')\n", "T\n"},
      {"parenthesised title", "a.png", "T\n![](a.png (t))\n", "T\n"},
      {"last line with CRLF", "a.png", "T\r\n![](a.png)", "T"},
      {"nothing but the link", "a.png", "![](a.png)", ""},
      {"no such link", "b.png", "T\n![](a.png)\n", std::nullopt},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(removingAttachmentLinks(row.filename, row.text), row.expected);
  }
}

}  // namespace
}  // namespace ravo
