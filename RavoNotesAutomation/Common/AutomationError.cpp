#include "RavoNotesAutomation/Common/AutomationError.h"

namespace ravo {

std::string_view rawValue(ErrorCode code) {
  switch (code) {
    case ErrorCode::usage:
      return "usage";
    case ErrorCode::noteNotFound:
      return "note_not_found";
    case ErrorCode::notFound:
      return "not_found";
    case ErrorCode::ambiguous:
      return "ambiguous";
    case ErrorCode::noteLocked:
      return "note_locked";
    case ErrorCode::readOnly:
      return "read_only";
    case ErrorCode::outOfScope:
      return "out_of_scope";
    case ErrorCode::staleHash:
      return "stale_hash";
    case ErrorCode::attachmentsRemoved:
      return "attachments_removed";
    case ErrorCode::tagExists:
      return "tag_exists";
    case ErrorCode::lockedNotes:
      return "locked_notes";
    case ErrorCode::tagNotFound:
      return "tag_not_found";
    case ErrorCode::attachmentNotFound:
      return "attachment_not_found";
    case ErrorCode::invalidURL:
      return "invalid_url";
    case ErrorCode::fetchFailed:
      return "fetch_failed";
    case ErrorCode::libraryUnavailable:
      return "library_unavailable";
    case ErrorCode::appUnavailable:
      return "app_unavailable";
    case ErrorCode::busy:
      return "busy";
    case ErrorCode::appLocked:
      return "app_locked";
    case ErrorCode::internal:
      return "internal";
  }
  return "internal";
}

std::optional<ErrorCode> errorCodeFromRaw(std::string_view raw) {
  for (ErrorCode code : errorCodes::allCases) {
    if (rawValue(code) == raw) return code;
  }
  return std::nullopt;
}

AutomationError::AutomationError(ErrorCode code, std::string message, std::optional<JSONValue> details)
    : code(code), message(std::move(message)), details(std::move(details)) {}

JSONValue AutomationError::jsonValue() const {
  JSONValue::Object body{{"code", JSONValue(std::string(rawValue(code)))}, {"message", JSONValue(message)}};
  if (details) body.emplace_back("details", *details);
  return JSONValue(JSONValue::Object{{"error", JSONValue(std::move(body))}});
}

int AutomationError::exitStatus() const {
  return code == ErrorCode::usage ? 64 : 1;
}

bool operator==(const AutomationError& a, const AutomationError& b) {
  if (a.code != b.code || a.message != b.message) return false;
  if (a.details.has_value() != b.details.has_value()) return false;
  return !a.details || a.details->equals(*b.details);
}

}  // namespace ravo
