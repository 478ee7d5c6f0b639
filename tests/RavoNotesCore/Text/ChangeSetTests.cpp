#include <gtest/gtest.h>

#include "RavoNotesCore/Text/ChangeSet.h"
#include "RavoNotesCore/Text/DecodingError.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

using Section = ChangeSet::Section;

TEST(ChangeSetTest, EncodesTheExactJSONForm) {
  struct Case {
    std::vector<Section> sections;
    const char* json;
  };
  const Case cases[] = {
      {{}, "[]"},
      {{Section::retain(5)}, "[5]"},
      {{Section::replace(3, "")}, "[[3]]"},
      {{Section::replace(0, "ab")}, "[[0,\"ab\"]]"},
      {{Section::replace(2, "x\ny")}, "[[2,\"x\",\"y\"]]"},
      {{Section::replace(0, "\n")}, "[[0,\"\",\"\"]]"},
      {{Section::replace(0, "a\r\n\nb\n")}, "[[0,\"a\\r\",\"\",\"b\",\"\"]]"},
      {{Section::retain(6), Section::replace(5, "there")}, "[6,[5,\"there\"]]"},
      {{Section::replace(0, "é\"😀/")}, "[[0,\"é\\\"😀/\"]]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    ChangeSet set(c.sections);
    EXPECT_EQ(set.toJSON(), c.json);
    EXPECT_EQ(ChangeSet::fromJSON(c.json), set);
  }
}

TEST(ChangeSetTest, DecodesEmptyInsertionsAndRetainsApart) {
  ChangeSet a = ChangeSet::fromJSON("[[0]]");
  ChangeSet b = ChangeSet::fromJSON("[[0,\"\"]]");
  EXPECT_EQ(a, b);
  EXPECT_EQ(b.toJSON(), "[[0]]");
  ChangeSet retain = ChangeSet::fromJSON("[0]");
  ASSERT_EQ(retain.sections.size(), 1u);
  EXPECT_EQ(retain.sections[0].kind, Section::Kind::retain);
  EXPECT_NE(retain, a);
  EXPECT_TRUE(ChangeSet::fromJSON("[]").sections.empty());
}

TEST(ChangeSetTest, RefusesMalformedJSON) {
  struct Case {
    const char* json;
    DecodingError::Kind kind;
    const char* description;  // only checked for data-corrupted errors
  };
  const Case cases[] = {
      {"[-1]", DecodingError::Kind::dataCorrupted, "negative retain"},
      {"[[-2]]", DecodingError::Kind::dataCorrupted, "negative delete"},
      {"[[]]", DecodingError::Kind::dataCorrupted, "empty section"},
      {"[9223372036854775807,1]", DecodingError::Kind::dataCorrupted, "changeset length overflows Int"},
      {"[[9223372036854775807],[1]]", DecodingError::Kind::dataCorrupted, "changeset length overflows Int"},
      {"[\"a\"]", DecodingError::Kind::typeMismatch, nullptr},
      {"[1.5]", DecodingError::Kind::typeMismatch, nullptr},
      {"[{}]", DecodingError::Kind::typeMismatch, nullptr},
      {"[[1,2]]", DecodingError::Kind::typeMismatch, nullptr},
      {"[[\"a\"]]", DecodingError::Kind::typeMismatch, nullptr},
      {"[18446744073709551615]", DecodingError::Kind::typeMismatch, nullptr},
      {"{}", DecodingError::Kind::typeMismatch, nullptr},
      {"[1,", DecodingError::Kind::dataCorrupted, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      (void)ChangeSet::fromJSON(c.json);
      ADD_FAILURE() << "decoded";
    } catch (const DecodingError& e) {
      EXPECT_EQ(e.kind, c.kind);
      if (c.description) {
        EXPECT_EQ(e.description(), c.description);
      }
    }
  }
}

TEST(ChangeSetTest, AppliesAndReportsLengths) {
  ChangeSet set = ChangeSet::fromJSON("[6,[5,\"there\"]]");
  EXPECT_EQ(set.apply("hello world"), "hello there");
  EXPECT_EQ(set.oldLength(), 11);
  EXPECT_EQ(set.newLength(), 11);
  EXPECT_EQ(ChangeSet().apply(""), "");
  EXPECT_EQ(ChangeSet::fromJSON("[[2,\"x\"]]").apply("😀"), "x");
  EXPECT_EQ(ChangeSet::fromJSON("[1,[0,\"😀\"],1]").apply("éa"), "é😀a");
  EXPECT_EQ(ChangeSet::fromJSON("[[0,\"😀\"]]").newLength(), 2);
}

TEST(ChangeSetTest, ApplyFailsWithTypedErrors) {
  struct Case {
    ChangeSet set;
    std::string text;
    ChangeSetError expected;
  };
  ChangeSet overflowing({Section::retain(INT64_MAX), Section::retain(1)});
  const Case cases[] = {
      {ChangeSet(), "abc", ChangeSetError::lengthMismatch(0, 3)},
      {ChangeSet::fromJSON("[1,[1,\"\"]]"), "😀", ChangeSetError::splitsSurrogatePair(1)},
      {ChangeSet::fromJSON("[1,[0,\"x\"],1]"), "😀", ChangeSetError::splitsSurrogatePair(1)},
      {ChangeSet::fromJSON("[4]"), "abc", ChangeSetError::lengthMismatch(4, 3)},
      {overflowing, "", ChangeSetError::lengthOverflow()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set.toJSON());
    EXPECT_EQ(testing::expectError<ChangeSetError>([&] { (void)c.set.apply(c.text); }), c.expected);
  }
  EXPECT_EQ(overflowing.oldLength(), INT64_MAX);
  EXPECT_EQ(overflowing.newLength(), INT64_MAX);
}

TEST(ChangeSetTest, MapsRanges) {
  using Range = std::optional<std::pair<std::int64_t, std::int64_t>>;
  struct Case {
    const char* json;
    std::int64_t lo, hi;
    Range expected;
  };
  const Case cases[] = {
      {"[3,[0,\"ab\"],2]", 3, 5, std::make_pair(5, 7)},
      {"[4,[0,\"ab\"],1]", 3, 5, std::nullopt},
      {"[5,[0,\"ab\"]]", 3, 5, std::make_pair(3, 5)},
      {"[[3,\"x\"],2]", 3, 5, std::make_pair(1, 3)},   // ends exactly at lo: moves
      {"[2,[2,\"\"],1]", 3, 5, std::nullopt},          // straddles lo
      {"[5,[1,\"😀\"]]", 3, 5, std::make_pair(3, 5)},   // starts at hi: no effect
      {"[[2,\"\"],3]", 4, 4, std::make_pair(2, 2)},    // empty range, stretch before
      {"[3,[2,\"\"]]", 4, 4, std::nullopt},            // empty range, straddled
      {"[4,[0,\"xy\"]]", 4, 4, std::make_pair(6, 6)},  // insertion at an empty range moves it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(ChangeSet::fromJSON(c.json).mapped(c.lo, c.hi), c.expected);
  }
}

TEST(ChangeSetTest, ComparesInsertsByCanonicalEquivalence) {
  EXPECT_EQ(ChangeSet({Section::replace(1, "\u00E9")}), ChangeSet({Section::replace(1, "e\u0301")}));
  EXPECT_NE(ChangeSet({Section::replace(1, "e")}), ChangeSet({Section::replace(2, "e")}));
  EXPECT_NE(ChangeSet({Section::retain(0)}), ChangeSet({Section::replace(0, "")}));
  EXPECT_NE(ChangeSet({Section::retain(1)}), ChangeSet({Section::retain(1), Section::retain(0)}));
}

}  // namespace
}  // namespace ravo
