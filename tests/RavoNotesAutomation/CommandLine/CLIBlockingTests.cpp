#include <gtest/gtest.h>

#include <thread>
#include <variant>

#include "RavoNotesAutomation/CommandLine/CLIBlocking.h"
#include "RavoNotesAutomation/Common/AutomationError.h"

namespace ravo {
namespace {

TEST(CLIBlocking, RunsAwayFromTheCallerAndHandsTheValueBack) {
  const auto caller = std::this_thread::get_id();
  auto [value, worker] = CLIBlocking::run([] { return std::make_pair(42, std::this_thread::get_id()); });
  EXPECT_EQ(value, 42);
  EXPECT_NE(worker, caller);
}

TEST(CLIBlocking, FailuresTravelInsideTheValue) {
  using Result = std::variant<std::string, AutomationError>;
  Result result = CLIBlocking::run([]() -> Result {
    return AutomationError(ErrorCode::usage, "Could not tell a filename from the URL; use --filename");
  });
  ASSERT_TRUE(std::holds_alternative<AutomationError>(result));
  EXPECT_EQ(std::get<AutomationError>(result).message, "Could not tell a filename from the URL; use --filename");
}

}  // namespace
}  // namespace ravo
