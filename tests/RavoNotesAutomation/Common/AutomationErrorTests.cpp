#include <gtest/gtest.h>

#include "RavoNotesAutomation/Common/AutomationError.h"

namespace ravo {
namespace {

TEST(AutomationErrorTest, CodesRoundTripInOrder) {
  ASSERT_EQ(errorCodes::allCases.size(), 20u);
  EXPECT_EQ(errorCodes::allCases.front(), ErrorCode::usage);
  EXPECT_EQ(errorCodes::allCases.back(), ErrorCode::internal);
  for (std::size_t i = 0; i < errorCodes::allCases.size(); ++i) {
    ErrorCode code = errorCodes::allCases[i];
    SCOPED_TRACE(std::string(rawValue(code)));
    EXPECT_EQ(static_cast<std::size_t>(code), i);
    EXPECT_EQ(errorCodeFromRaw(rawValue(code)), code);
    EXPECT_EQ(AutomationError(code, "m").exitStatus(), code == ErrorCode::usage ? 64 : 1);
  }
  EXPECT_EQ(errorCodeFromRaw("note_not_found"), ErrorCode::noteNotFound);
  EXPECT_EQ(errorCodeFromRaw("Note_Not_Found"), std::nullopt);
  EXPECT_EQ(errorCodeFromRaw(""), std::nullopt);
  EXPECT_EQ(rawValue(ErrorCode::invalidURL), "invalid_url");
}

TEST(AutomationErrorTest, JsonFormKeepsKeyOrder) {
  EXPECT_EQ(AutomationError(ErrorCode::appUnavailable, "Ravo Notes could not be launched").jsonValue().text(false),
            R"({"error":{"code":"app_unavailable","message":"Ravo Notes could not be launched"}})");
  EXPECT_EQ(AutomationError(ErrorCode::staleHash, "x", JSONValue::object({{"hash", "abc"}})).jsonValue().text(false),
            R"({"error":{"code":"stale_hash","message":"x","details":{"hash":"abc"}}})");
}

TEST(AutomationErrorTest, EqualityIncludesDetails) {
  const AutomationError plain(ErrorCode::busy, "m");
  EXPECT_EQ(plain, AutomationError(ErrorCode::busy, "m"));
  EXPECT_FALSE(plain == AutomationError(ErrorCode::busy, "m", JSONValue::emptyObject()));
  EXPECT_FALSE(AutomationError(ErrorCode::busy, "m", JSONValue(1)) ==
               AutomationError(ErrorCode::busy, "m", JSONValue(2)));
  EXPECT_EQ(plain.description(), "m");
  EXPECT_EQ(AutomationVersion::display, "1.3.0 (12)");
}

}  // namespace
}  // namespace ravo
