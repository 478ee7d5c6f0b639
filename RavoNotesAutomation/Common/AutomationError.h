#pragma once
// The errors of every automation surface (the command line, its MCP server,
// the x-callback actions and the App Intents).
//
// Each failure carries one of twenty stable codes whose raw texts scripts and
// AI clients test, a complete sentence for a person, and optional structured
// details for programs. The raw texts are the only form of a code that ever
// leaves the system.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesAutomation/JSON/JSONValue.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

// Declaration order is the order of ErrorCodes::allCases.
enum class ErrorCode {
  usage,
  noteNotFound,
  notFound,
  ambiguous,
  noteLocked,
  readOnly,
  outOfScope,
  staleHash,
  attachmentsRemoved,
  tagExists,
  lockedNotes,
  tagNotFound,
  attachmentNotFound,
  invalidURL,
  fetchFailed,
  libraryUnavailable,
  appUnavailable,
  busy,
  appLocked,
  internal,
};

namespace errorCodes {
inline constexpr std::array<ErrorCode, 20> allCases = {
    ErrorCode::usage,
    ErrorCode::noteNotFound,
    ErrorCode::notFound,
    ErrorCode::ambiguous,
    ErrorCode::noteLocked,
    ErrorCode::readOnly,
    ErrorCode::outOfScope,
    ErrorCode::staleHash,
    ErrorCode::attachmentsRemoved,
    ErrorCode::tagExists,
    ErrorCode::lockedNotes,
    ErrorCode::tagNotFound,
    ErrorCode::attachmentNotFound,
    ErrorCode::invalidURL,
    ErrorCode::fetchFailed,
    ErrorCode::libraryUnavailable,
    ErrorCode::appUnavailable,
    ErrorCode::busy,
    ErrorCode::appLocked,
    ErrorCode::internal,
};
}  // namespace errorCodes

// The code's raw text, such as "note_not_found".
[[nodiscard]] std::string_view rawValue(ErrorCode code);
// The code whose raw text is exactly `raw` (case-sensitive), or none.
[[nodiscard]] std::optional<ErrorCode> errorCodeFromRaw(std::string_view raw);

class AutomationError : public Error {
 public:
  AutomationError(ErrorCode code, std::string message, std::optional<JSONValue> details = std::nullopt);

  [[nodiscard]] std::string description() const override { return message; }

  // {"error": {"code": ..., "message": ..., "details": ...}}; "details" only
  // when present.
  [[nodiscard]] JSONValue jsonValue() const;
  // 64 for usage, 1 for every other code.
  [[nodiscard]] int exitStatus() const;

  // Equal when code, message and details are equal (details structurally;
  // absent equals only absent).
  friend bool operator==(const AutomationError& a, const AutomationError& b);

  ErrorCode code;
  std::string message;
  std::optional<JSONValue> details;
};

// The version the tool and its MCP server report.
struct AutomationVersion {
  static constexpr std::string_view marketing = "1.3.0";
  static constexpr std::string_view build = "12";
  static constexpr std::string_view display = "1.3.0 (12)";
};

}  // namespace ravo
