#include <gtest/gtest.h>

#include "RavoNotesCore/Completion/CompletionFold.h"
#include "RavoNotesCore/Completion/NoteTitleIndex.h"

namespace ravo {
namespace {

TEST(CompletionFoldTest, FoldsCaseSpacesAndForNonASCIIDiacritics) {
  struct Case {
    const char* text;
    const char* folded;
  };
  const Case cases[] = {
      {"", ""},
      {"  Plan   B \t", "plan b"},
      {"HELLO_World-1", "hello_world-1"},
      {"Café", "cafe"},
      {"CAFE", "cafe"},
      {"Ärger  ÜBER", "arger uber"},
      {"ＦＵＬＬ", "ｆｕｌｌ"},
      {"東京 タワー", "東京 タワー"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(CompletionFold::fold(c.text), c.folded);
  }
  EXPECT_FALSE(CompletionFold::containsNonASCII(""));
  EXPECT_FALSE(CompletionFold::containsNonASCII("abc"));
  EXPECT_TRUE(CompletionFold::containsNonASCII("abcé"));
  EXPECT_NE(CompletionFold::titleKey("Café"), CompletionFold::titleKey("CAFE"));
  EXPECT_EQ(CompletionFold::titleKey(" CAFÉ  au lait"), CompletionFold::titleKey("café au lait"));
}

TEST(CompletionFoldTest, WordsSplitAtEverythingButLettersAndNumbers) {
  EXPECT_EQ(CompletionFold::words("e-mail 2go, x_y"), (std::vector<std::string>{"e", "mail", "2go", "x", "y"}));
  EXPECT_TRUE(CompletionFold::someWordStartsWith("project plan", "pla"));
  EXPECT_FALSE(CompletionFold::someWordStartsWith("project plan", "lan"));
  EXPECT_FALSE(CompletionFold::someWordStartsWith("", "a"));
}

TEST(NoteTitleIndexFoldTest, KeysAndWordStartsInBytes) {
  struct Case {
    const char* title;
    const char* key;
    std::vector<std::size_t> starts;
  };
  const Case cases[] = {
      {"Hello World", "hello world", {6}}, {"  Foo   bar ", "foo bar", {4}}, {"e-mail 2go", "e-mail 2go", {2, 7}},
      {"Ärger über", "arger uber", {6}},   {"東京 x", "東京 x", {7}},        {"--a", "--a", {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    NoteTitleIndex::Folded folded = NoteTitleIndex::fold(c.title);
    EXPECT_EQ(folded.title, c.title);
    EXPECT_EQ(folded.key, c.key);
    EXPECT_EQ(folded.wordStarts, c.starts);
  }
}

}  // namespace
}  // namespace ravo
