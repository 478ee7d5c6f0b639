#include <gtest/gtest.h>

#include <string>

#include "RavoNotesAutomation/JSON/JSONValue.h"

namespace ravo {
namespace {

std::string sorted(const JSONValue& value) {
  return value.text(true);
}
std::string stored(const JSONValue& value) {
  return value.text(false);
}

std::string parseFailure(std::string_view input) {
  try {
    (void)JSONValue::parse(input);
  } catch (const JSONValue::ParseError& error) {
    return error.description();
  }
  return "(parsed)";
}

TEST(JSONValueParse, ErrorsReportReasonAndByteOffset) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const std::string nested128(128, '[');
  const Case cases[] = {
      {"", "Invalid JSON at byte 0: unexpected end"},
      {" \t\r\n", "Invalid JSON at byte 4: unexpected end"},
      {"[1,]", "Invalid JSON at byte 3: unexpected character"},
      {"[1 2]", "Invalid JSON at byte 3: expected , or ]"},
      {"{\"a\":1,}", "Invalid JSON at byte 7: expected a key"},
      {"{\"a\":}", "Invalid JSON at byte 5: unexpected character"},
      {"{\"a\" 1}", "Invalid JSON at byte 5: expected :"},
      {"{\"a\"", "Invalid JSON at byte 4: expected :"},
      {"{\"a\":1 \"b\"}", "Invalid JSON at byte 7: expected , or }"},
      {"{\"a\":1", "Invalid JSON at byte 6: unterminated object"},
      {"{", "Invalid JSON at byte 1: expected a key"},
      {"{1:2}", "Invalid JSON at byte 1: expected a key"},
      {"[1", "Invalid JSON at byte 2: unterminated array"},
      {"[", "Invalid JSON at byte 1: unexpected end"},
      {"1 2", "Invalid JSON at byte 2: unexpected trailing data"},
      {"truex", "Invalid JSON at byte 4: unexpected trailing data"},
      {"[truex]", "Invalid JSON at byte 5: expected , or ]"},
      {"tru", "Invalid JSON at byte 0: invalid literal"},
      {" nul", "Invalid JSON at byte 1: invalid literal"},
      {"[fals]", "Invalid JSON at byte 1: invalid literal"},
      {"@", "Invalid JSON at byte 0: unexpected character"},
      {"01", "Invalid JSON at byte 2: leading zero"},
      {"-0012", "Invalid JSON at byte 5: leading zero"},
      {"-", "Invalid JSON at byte 1: invalid number"},
      {"-a", "Invalid JSON at byte 1: invalid number"},
      {"1.", "Invalid JSON at byte 2: digits expected after ."},
      {"1.e5", "Invalid JSON at byte 2: digits expected after ."},
      {"1e+", "Invalid JSON at byte 3: digits expected in exponent"},
      {"1E", "Invalid JSON at byte 2: digits expected in exponent"},
      {"\"abc", "Invalid JSON at byte 4: unterminated string"},
      {"\"abc\\", "Invalid JSON at byte 5: unterminated string"},
      {"\"a\\x\"", "Invalid JSON at byte 3: invalid escape"},
      {"\"a\x01\"", "Invalid JSON at byte 3: unescaped control character"},
      {"\"a\nb\"", "Invalid JSON at byte 3: unescaped control character"},
      {"\"\xff\"", "Invalid JSON at byte 3: invalid UTF-8"},
      {"\"\xc3\"", "Invalid JSON at byte 3: invalid UTF-8"},
      {"\"\xc0\xaf\"", "Invalid JSON at byte 4: invalid UTF-8"},      // overlong solidus
      {"\"\xed\xa0\x80\"", "Invalid JSON at byte 5: invalid UTF-8"},  // encoded surrogate
      {"\"\xc3\\u0041\"", "Invalid JSON at byte 9: invalid UTF-8"},   // escape splits a sequence
      {"\"\\u12\"", "Invalid JSON at byte 3: invalid \\u escape"},
      {"\"\\u12", "Invalid JSON at byte 3: invalid \\u escape"},
      {"\"\\u12g4\"", "Invalid JSON at byte 5: invalid \\u escape"},
      {"\"\\uDE00\"", "Invalid JSON at byte 7: lone surrogate"},
      {"\"\\uD83D\"", "Invalid JSON at byte 7: lone surrogate"},
      {"\"\\uD83Dx\"", "Invalid JSON at byte 7: lone surrogate"},
      {"\"\\uD83D\\u0041\"", "Invalid JSON at byte 13: lone surrogate"},
      {"\"\\uD83D\\n\"", "Invalid JSON at byte 7: lone surrogate"},
      {nested128 + "[", "Invalid JSON at byte 128: nesting too deep"},
      {std::string(128, '[') + "{", "Invalid JSON at byte 128: nesting too deep"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(parseFailure(c.input), c.expected);
  }
}

TEST(JSONValueParse, ParseErrorsCompareByDescription) {
  EXPECT_EQ(JSONValue::ParseError(3, "leading zero"), JSONValue::ParseError(3, "leading zero"));
  EXPECT_FALSE(JSONValue::ParseError(3, "leading zero") == JSONValue::ParseError(4, "leading zero"));
  EXPECT_EQ(JSONValue::ParseError(5, "unexpected character").offset(), 5u);
}

TEST(JSONValueParse, NestingLimitAllowsExactly128Containers) {
  const std::string deepest = std::string(128, '[') + std::string(128, ']');
  const JSONValue value = JSONValue::parse(deepest);
  EXPECT_EQ(sorted(value), deepest);

  std::string objects;
  for (int i = 0; i < 127; ++i) objects += "{\"a\":";
  objects += "[]";
  objects += std::string(127, '}');
  EXPECT_EQ(sorted(JSONValue::parse(objects)), objects);
  EXPECT_EQ(JSONValue::nestingLimit, 128);
}

TEST(JSONValueParse, NumbersKeepTheirTextUnlessCanonicalInt64) {
  struct Case {
    std::string input;
    JSONValue::Kind kind;
  };
  const Case cases[] = {
      {"0", JSONValue::Kind::integer},
      {"-12", JSONValue::Kind::integer},
      {"9223372036854775807", JSONValue::Kind::integer},
      {"-9223372036854775808", JSONValue::Kind::integer},
      {"9223372036854775808", JSONValue::Kind::number},
      {"-9223372036854775809", JSONValue::Kind::number},
      {"123456789012345678901234567890", JSONValue::Kind::number},
      {"-0", JSONValue::Kind::number},
      {"1.0", JSONValue::Kind::number},
      {"1.50", JSONValue::Kind::number},
      {"1e2", JSONValue::Kind::number},
      {"1E+02", JSONValue::Kind::number},
      {"-0.0e-0", JSONValue::Kind::number},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const JSONValue value = JSONValue::parse(c.input);
    EXPECT_EQ(value.kind(), c.kind);
    EXPECT_EQ(sorted(value), c.input);
    EXPECT_EQ(sorted(JSONValue::parse("[" + c.input + "]")), "[" + c.input + "]");
  }
}

TEST(JSONValueParse, LiteralsStringsAndWhitespace) {
  EXPECT_EQ(JSONValue::parse(" true ").boolValue(), true);
  EXPECT_EQ(JSONValue::parse("false").boolValue(), false);
  EXPECT_TRUE(JSONValue::parse("\r\nnull\t").isNull());
  EXPECT_EQ(JSONValue::parse("\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"").stringValue(), "\"\\/\b\f\n\r\t");
  EXPECT_EQ(JSONValue::parse("\"\\uD83D\\uDE00\"").stringValue(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(JSONValue::parse("\"\\u00e9\\u00E9\"").stringValue(), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(JSONValue::parse("\"a\\u0000b\"").stringValue(), std::string_view("a\0b", 3));
  EXPECT_EQ(JSONValue::parse("\"\x7f\xe2\x82\xac\"").stringValue(), "\x7f\xe2\x82\xac");
  // Whitespace other than the four JSON bytes is not skipped.
  EXPECT_EQ(parseFailure("\f1"), "Invalid JSON at byte 0: unexpected character");
}

TEST(JSONValueParse, RepeatedKeysKeepTheFirstPlaceAndTheLastValue) {
  EXPECT_EQ(stored(JSONValue::parse("{\"a\":1,\"a\":2,\"b\":3}")), "{\"a\":2,\"b\":3}");
  EXPECT_EQ(stored(JSONValue::parse("{\"b\":1,\"a\":2,\"b\":3}")), "{\"b\":3,\"a\":2}");

  // Large objects take the indexed path; the outcome must be the same.
  std::string text = "{";
  for (int i = 0; i < 40; ++i) text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  text += "\"k3\":\"again\",\"k39\":null,\"new\":true}";
  const JSONValue value = JSONValue::parse(text);
  ASSERT_EQ(value.keys().size(), 41u);
  EXPECT_EQ(value.keys()[3], "k3");
  EXPECT_EQ(value.member("k3")->stringValue(), "again");
  EXPECT_TRUE(value.member("k39")->isNull());
  EXPECT_EQ(value.keys().back(), "new");
}

TEST(JSONValueWrite, EscapesOnlyWhatJSONRequires) {
  struct Case {
    JSONValue value;
    std::string expected;
  };
  const Case cases[] = {
      {JSONValue("\x01"), "\"\\u0001\""},
      {JSONValue("\x1f"), "\"\\u001f\""},
      {JSONValue("a/b"), "\"a/b\""},
      {JSONValue("\"\\\b\f\n\r\t"), "\"\\\"\\\\\\b\\f\\n\\r\\t\""},
      {JSONValue("\x7f"), "\"\x7f\""},
      {JSONValue("caf\xC3\xA9 \xF0\x9F\x98\x80"), "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {JSONValue(std::string("a\0b", 3)), "\"a\\u0000b\""},
      {JSONValue("bad\xff"), "\"bad\xEF\xBF\xBD\""},
      {JSONValue(-42), "-42"},
      {JSONValue(true), "true"},
      {JSONValue(), "null"},
      {JSONValue::number("1.50"), "1.50"},
      {JSONValue::array({}), "[]"},
      {JSONValue::emptyObject(), "{}"},
      {JSONValue::array({1, "x", nullptr, false}), "[1,\"x\",null,false]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(sorted(c.value), c.expected);
  }
}

TEST(JSONValueWrite, SortedKeysOrderByScalarValuesAtEveryDepth) {
  const JSONValue value = JSONValue::object({
      {"b", 1},
      {"a", 2},
      {"B", 3},
      {"\xC3\xA9", 4},
      {"inner", JSONValue::array({JSONValue::object({{"z", 1}, {"y", 2}})})},
  });
  EXPECT_EQ(sorted(value), "{\"B\":3,\"a\":2,\"b\":1,\"inner\":[{\"y\":2,\"z\":1}],\"\xC3\xA9\":4}");
  EXPECT_EQ(stored(value), "{\"b\":1,\"a\":2,\"B\":3,\"\xC3\xA9\":4,\"inner\":[{\"z\":1,\"y\":2}]}");

  // A prefix comes first; scalars above U+FFFF sort after U+FFFD.
  const JSONValue prefixes = JSONValue::object({{"ab", 1}, {"a", 2}, {"\xF0\x9F\x98\x80", 3}, {"\xEF\xBF\xBD", 4}});
  EXPECT_EQ(sorted(prefixes), "{\"a\":2,\"ab\":1,\"\xEF\xBF\xBD\":4,\"\xF0\x9F\x98\x80\":3}");

  // Repeated keys keep their relative order (stable sort).
  const JSONValue repeated = JSONValue::object({{"k", 1}, {"a", 0}, {"k", 2}});
  EXPECT_EQ(sorted(repeated), "{\"a\":0,\"k\":1,\"k\":2}");
}

TEST(JSONValueWrite, RoundTripsParsedText) {
  const std::string texts[] = {
      "{\"a\":[1,2.50,-0,{\"\":\"\"}],\"b\":{\"c\":null,\"d\":true,\"e\":\"\\u0001\\n\"}}",
      "[\"\xF0\x9F\x98\x80\",1e400,123456789012345678901234567890]",
  };
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_EQ(stored(JSONValue::parse(text)), text);
  }
}

TEST(JSONValueAccess, IntValueAcceptsOnlyExactIntegersWithinTwoToThe53) {
  struct Case {
    std::string text;
    std::optional<std::int64_t> expected;
  };
  const Case cases[] = {
      {"5", 5},
      {"5.0", 5},
      {"5e0", 5},
      {"-0.0", 0},
      {"-0", 0},
      {"50e-1", 5},
      {"9007199254740992", 9007199254740992},
      {"9007199254740992.0", 9007199254740992},
      {"-9007199254740992.0", -9007199254740992},
      {"9007199254740994.0", std::nullopt},
      {"9223372036854775807", 9223372036854775807},  // an int stays an int
      {"5.5", std::nullopt},
      {"1e20", std::nullopt},
      {"1e300", std::nullopt},
      {"1e400", std::nullopt},
      {"0.1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(JSONValue::parse(c.text).intValue(), c.expected);
  }
  EXPECT_EQ(JSONValue("5").intValue(), std::nullopt);
  EXPECT_EQ(JSONValue(true).intValue(), std::nullopt);
}

TEST(JSONValueAccess, MemberLookupTakesTheFirstAndMatchesCanonicalForms) {
  const JSONValue value = JSONValue::object({{"id", 1}, {"id", 2}, {"cafe\xCC\x81", "nfd"}});
  EXPECT_EQ(value.member("id")->intValue(), 1);
  EXPECT_EQ(value.member("caf\xC3\xA9")->stringValue(), "nfd");
  EXPECT_EQ(value.member("ID"), nullptr);
  EXPECT_EQ(value.member("missing"), nullptr);
  EXPECT_EQ(JSONValue::array({1}).member("id"), nullptr);
  EXPECT_EQ(value.keys(), (std::vector<std::string>{"id", "id", "cafe\xCC\x81"}));
  EXPECT_TRUE(JSONValue(3).keys().empty());
}

TEST(JSONValueAccess, CaseAccessorsAnswerOnlyForTheirCase) {
  const JSONValue text("x");
  EXPECT_EQ(text.stringValue(), "x");
  EXPECT_EQ(text.arrayValue(), nullptr);
  EXPECT_EQ(text.boolValue(), std::nullopt);
  EXPECT_EQ(JSONValue::parse("[1]").arrayValue()->size(), 1u);
  EXPECT_EQ(JSONValue::parse("[1]").stringValue(), std::nullopt);
  EXPECT_EQ(JSONValue::parse("1.5").numberText(), "1.5");
  EXPECT_EQ(JSONValue(1).numberText(), std::nullopt);
  EXPECT_EQ(JSONValue(std::uint64_t{18446744073709551615u}).numberText(), "18446744073709551615");
}

TEST(JSONValueAccess, RemovingKeyStripsEveryDepth) {
  const JSONValue value =
      JSONValue::parse("{\"a\":1,\"keep\":[{\"a\":2,\"b\":3},{\"c\":{\"a\":4}}],\"b\":{\"a\":[\"a\"]}}");
  EXPECT_EQ(stored(value.removingKey("a")), "{\"keep\":[{\"b\":3},{\"c\":{}}],\"b\":{}}");
  EXPECT_EQ(stored(JSONValue("a").removingKey("a")), "\"a\"");
}

TEST(JSONValueEquality, ComparesCasesNumberTextAndMemberOrder) {
  struct Case {
    std::string a;
    std::string b;
    bool equal;
  };
  const Case cases[] = {
      {"1", "1", true},
      {"1", "1.0", false},
      {"1.0", "1.00", false},
      {"1.0", "1.0", true},
      {"\"caf\xC3\xA9\"", "\"cafe\xCC\x81\"", true},
      {"\"a\"", "\"A\"", false},
      {"[1,2]", "[1,2]", true},
      {"[1,2]", "[2,1]", false},
      {"[1]", "[1,1]", false},
      {"{\"a\":1,\"b\":2}", "{\"a\":1,\"b\":2}", true},
      {"{\"a\":1,\"b\":2}", "{\"b\":2,\"a\":1}", false},
      {"{\"a\":1}", "{\"a\":1,\"b\":2}", false},
      {"null", "null", true},
      {"null", "false", false},
      {"true", "true", true},
      {"{}", "[]", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " vs " + c.b);
    EXPECT_EQ(JSONValue::parse(c.a) == JSONValue::parse(c.b), c.equal);
    EXPECT_EQ(JSONValue::parse(c.b) == JSONValue::parse(c.a), c.equal);
  }
}

TEST(JSONValueCopy, CopiesShareNestedValues) {
  const JSONValue original = JSONValue::parse("{\"list\":[1,2,3]}");
  const JSONValue copy = original;
  EXPECT_EQ(original.member("list")->arrayValue(), copy.member("list")->arrayValue());
  EXPECT_EQ(copy, original);
}

TEST(JSONValueConstruct, FromDoubleWritesShortestText) {
  EXPECT_EQ(sorted(JSONValue::fromDouble(2.0)), "2");
  EXPECT_EQ(JSONValue::fromDouble(2.0).kind(), JSONValue::Kind::integer);
  EXPECT_EQ(sorted(JSONValue::fromDouble(0.1)), "0.1");
  EXPECT_EQ(sorted(JSONValue::fromDouble(-0.0)), "-0");
  EXPECT_TRUE(JSONValue::fromDouble(1.0 / 0.0).isNull());
}

}  // namespace
}  // namespace ravo
