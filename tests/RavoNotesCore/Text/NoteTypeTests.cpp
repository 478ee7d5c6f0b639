#include <gtest/gtest.h>

#include "RavoNotesCore/Text/NoteType.h"

namespace ravo {
namespace {

TEST(NoteTypeTest, MapsTagsAndRawValues) {
  EXPECT_EQ(NoteTypes::reserved("idea"), NoteType::idea);
  EXPECT_EQ(NoteTypes::reserved("IDEA"), NoteType::idea);
  EXPECT_EQ(NoteTypes::reserved("ref"), NoteType::reference);
  EXPECT_EQ(NoteTypes::reserved("reference"), std::nullopt);
  EXPECT_EQ(NoteTypes::reserved("idea/sub"), std::nullopt);
  EXPECT_EQ(NoteTypes::fromRawValue("reference"), NoteType::reference);
  EXPECT_EQ(NoteTypes::fromRawValue("ref"), std::nullopt);
  EXPECT_EQ(NoteTypes::of({"work", "Log", "idea"}), NoteType::log);
  EXPECT_EQ(NoteTypes::of({"work"}), std::nullopt);
  EXPECT_TRUE(NoteTypes::isReservedWorkspace("Ref"));
  EXPECT_EQ(NoteTypes::displayName(NoteType::reference), "Reference");
}

TEST(NoteTypeTest, SetsAndClearsTypes) {
  struct Case {
    std::optional<NoteType> type;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {NoteType::idea, "", "#idea"},
      {NoteType::log, "Title\nbody\n\n", "Title\nbody\n\n#log"},
      {std::nullopt, "Title\nbody", "Title\nbody"},
      {NoteType::idea, "Title #IDEA", "Title #IDEA"},
      {NoteType::reference, "Title #idea\nmore #log", "Title #ref\nmore"},
      {std::nullopt, "Title\nbody\n\n#idea", "Title\nbody"},
      {std::nullopt, "Title\nwords #idea here", "Title\nwords here"},
      {std::nullopt, "Title\n- #log\nnext", "Title\nnext"},
      {NoteType::idea, "Title\r\nbody #log\r\n", "Title\r\nbody #idea\r\n"},
      {NoteType::log, "Title\r\nbody", "Title\r\nbody\r\n\r\n#log"},
      {NoteType::idea, "Title #idea/sub", "Title #idea/sub\n\n#idea"},
      {std::nullopt, "#idea first\nx", "first\nx"},
      {NoteType::idea, "\xEF\xBB\xBFT #log #ref", "\xEF\xBB\xBFT #idea"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NoteTypeText::setting(c.type, c.text), c.expected);
  }
}

TEST(NoteTypeTest, SettingIfEffectiveChecksTheResult) {
  EXPECT_EQ(NoteTypeText::settingIfEffective(NoteType::idea, "Title"), "Title\n\n#idea");
  EXPECT_EQ(NoteTypeText::settingIfEffective(NoteType::idea, "Title\n```\ncode"), std::nullopt);
  EXPECT_EQ(NoteTypeText::settingIfEffective(std::nullopt, "Title #log"), "Title");
}

TEST(NoteTypeTest, SmallestChangeCountsUTF16) {
  EXPECT_EQ(NoteTypeText::smallestChange("same", "same"), std::nullopt);
  EXPECT_EQ(NoteTypeText::smallestChange("\u00E9", "e\u0301"), std::nullopt);
  auto change = NoteTypeText::smallestChange("😀 #idea x", "😀 #log x");
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ(*change, (NoteTypeText::Change{4, 8, "idea", "log"}));
  auto append = NoteTypeText::smallestChange("ab", "abab");
  ASSERT_TRUE(append.has_value());
  EXPECT_EQ(*append, (NoteTypeText::Change{2, 2, "", "ab"}));
}

}  // namespace
}  // namespace ravo
