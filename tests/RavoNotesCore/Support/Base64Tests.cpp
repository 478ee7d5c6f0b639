#include <gtest/gtest.h>

#include "RavoNotesCore/Support/Base64.h"

namespace ravo {
namespace {

std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

TEST(Base64Tests, PublishedVectorsRoundTrip) {
  const std::pair<std::string_view, std::string_view> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xFF", "+/8="},
  };
  for (const auto& [plain, encoded] : vectors) {
    SCOPED_TRACE(encoded);
    EXPECT_EQ(base64::encode(bytes(plain)), encoded);
    EXPECT_EQ(base64::decodeStrict(encoded), bytes(plain));
  }
}

TEST(Base64Tests, StrictDecodingRefusesEverySloppySpelling) {
  for (std::string_view text : {
           "Zg",        // no padding
           "Zg=",       // short padding
           "Zg===",     // too much padding
           "Zm9v\n",    // line break
           " Zm9v",     // leading space
           "Zm 9v",     // inner space
           "Zg==Zm9v",  // padding before the end
           "Z===",      // one significant character
           "====",      // padding only
           "Zh==",      // unused bits set ("Zg==" is the one spelling)
           "Zm9=",      // unused bits set ("Zm8=" is the one spelling)
           "Zm9v-_==",  // URL-safe alphabet
           "Zm9\0",     // NUL inside
       }) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    EXPECT_FALSE(base64::decodeStrict(text).has_value());
  }
  EXPECT_FALSE(base64::decodeStrict(std::string_view("Zm9\0", 4)).has_value());
}

// Pages and mail break and pad Base64 freely; only a lone trailing digit,
// which cannot carry a byte, makes the text unreadable.
TEST(Base64Tests, LenientDecodingSkipsWhatIsNotADigit) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"Zm9vYmFy", "foobar"},
      {"Zm9v\r\nYmFy", "foobar"},
      {" Zm 9v Yg== ", "foob"},
      {"Zm9vYg", "foob"},
      {"Zm9vY", std::nullopt},
      {"", ""},
      {"=*=", ""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(base64::decodeLenient(text), expected);
  }
}

}  // namespace
}  // namespace ravo
