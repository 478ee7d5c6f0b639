#include <gtest/gtest.h>

#include <cstdlib>
#include <system_error>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "TestSupport/ExpectError.h"

namespace ravo {
namespace {

TEST(AutomationContextTest, IsolatedContextsTouchNothing) {
  const auto date = std::chrono::system_clock::time_point{} + std::chrono::hours(1000);
  const AutomationContext a = AutomationContext::isolated(date);
  const AutomationContext b = AutomationContext::isolated(date);
  EXPECT_EQ(a.now(), date);
  EXPECT_EQ(a.now(), b.now());
  EXPECT_NE(a.production.root(), b.production.root());
  EXPECT_EQ(a.production.root().filename(), "Quendrel");
  EXPECT_TRUE(a.production.root().parent_path().filename().string().starts_with("quendrel-nowhere-"));
  EXPECT_FALSE(std::filesystem::exists(a.production.root().parent_path()));
  EXPECT_EQ(a.home, "/nonexistent/h");
  EXPECT_EQ(a.calendar, "UTC");
  EXPECT_EQ(a.locale, "en_US_POSIX");
  EXPECT_TRUE(a.environment.empty());
  EXPECT_EQ(a.maxAttachmentBytes, 104'857'600);
  EXPECT_EQ(testing::expectError<AutomationError>([&] { a.launcher("ravonotes://x-callback-url/open"); }),
            AutomationError(ErrorCode::appUnavailable, "Ravo Notes could not be launched"));
}

TEST(AutomationContextTest, LiveEnvironmentIsCapturedOnce) {
  ::setenv("RAVO_CONTEXT_PROBE", "before", 1);
  const AutomationContext first = AutomationContext::live();
  ::setenv("RAVO_CONTEXT_PROBE", "after", 1);
  const AutomationContext second = AutomationContext::live();
  ::unsetenv("RAVO_CONTEXT_PROBE");
  EXPECT_EQ(second.environment.at("RAVO_CONTEXT_PROBE"), first.environment.at("RAVO_CONTEXT_PROBE"));
  EXPECT_EQ(second.maxAttachmentBytes, 104'857'600);
}

TEST(AutomationContextTest, LauncherReportsExitStatus) {
  EXPECT_NO_THROW(AutomationContext::launchWith("true", "https://example.invalid"));
  EXPECT_EQ(
      testing::expectError<AutomationError>([&] { AutomationContext::launchWith("false", "https://example.invalid"); }),
      AutomationError(ErrorCode::appUnavailable, "Ravo Notes could not be launched"));
  EXPECT_THROW(AutomationContext::launchWith("/nonexistent/opener", "x"), std::system_error);
}

}  // namespace
}  // namespace ravo
