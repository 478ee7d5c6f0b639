#include <gtest/gtest.h>

#include "RavoNotesCore/Text/JSONString.h"

namespace ravo {
namespace {

constexpr JSONStringStyle journalStyle{JSONStringStyle::ControlEscapes::shortForBackspaceAndFormFeed,
                                       JSONStringStyle::InvalidUTF8::repair};
constexpr JSONStringStyle markupStyle{JSONStringStyle::ControlEscapes::unicodeForAllButLineBreaksAndTab,
                                      JSONStringStyle::InvalidUTF8::writeEmpty};

// The bytes both stored formats already hold; each row is one text in the
// two styles.
TEST(JSONStringTest, WritesTheBytesOfEachStyle) {
  struct Case {
    const char* name;
    std::string text;
    std::string shortAndRepaired;
    std::string unicodeAndEmpty;
  };
  const std::vector<Case> cases = {
      {"empty", "", R"("")", R"("")"},
      {"quote, backslash, slash", "a\"\\/", R"("a\"\\\/")", R"("a\"\\\/")"},
      {"line breaks and tab", "\n\r\t", R"("\n\r\t")", R"("\n\r\t")"},
      {"backspace and form feed", "\b\f", R"("\b\f")", R"("\u0008\u000c")"},
      {"other controls", std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")", R"("\u0000\u0001\u001f")"},
      {"delete and non-ASCII unchanged", "\x7f\xc3\xa9\xf0\x9f\x98\x80", "\"\x7f\xc3\xa9\xf0\x9f\x98\x80\"",
       "\"\x7f\xc3\xa9\xf0\x9f\x98\x80\""},
      {"invalid UTF-8", "a\xff/b", "\"a\xef\xbf\xbd\\/b\"", R"("")"},
      {"truncated sequence", "x\xe2\x82", "\"x\xef\xbf\xbd\"", R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(jsonString(c.text, journalStyle), c.shortAndRepaired);
    EXPECT_EQ(jsonString(c.text, markupStyle), c.unicodeAndEmpty);
  }
  std::string out = "[1,";
  appendJSONString(out, "\b", journalStyle);
  EXPECT_EQ(out, R"([1,"\b")") << "appends after what is there";
}

}  // namespace
}  // namespace ravo
