#pragma once
// The messages between the ravonotes tool and the running application.
//
// One connection carries one request line from the tool and at most one
// reply line from the application. Every message is one compact JSON object
// in UTF-8 followed by a single line feed (never part of the JSON, which
// holds no raw line feed). Member names are the field names below; optional
// fields without a value are left out (never written as null). Readers
// ignore unknown members and read null as absent; a required member that is
// missing, or any member of the wrong JSON type, makes the whole message
// unreadable.
//
// Methods: "ping" (id 1, no params: is the application there with this
// library), "open" (id 2, OpenParams: show a note) and "getSelection" (id 1,
// no params: which note is in front and what is selected in it).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesAutomation/Common/AutomationError.h"

namespace ravo {

struct OpenParams {
  std::string noteId;
  std::optional<std::string> header;
  bool edit = false;
  bool newWindow = false;
  bool floating = false;  // "float" on the wire
  std::optional<std::string> selectionText;
  std::optional<std::int64_t> selectionOffset;  // UTF-8 bytes of the note's text
  std::optional<std::int64_t> selectionLength;

  friend bool operator==(const OpenParams&, const OpenParams&) = default;
};

struct AppSocketRequest {
  std::int64_t id = 0;
  std::string method;
  std::optional<OpenParams> params;

  friend bool operator==(const AppSocketRequest&, const AppSocketRequest&) = default;
};

struct SelectionResult {
  std::optional<std::string> noteId;
  std::optional<std::int64_t> selectionOffset;
  std::optional<std::int64_t> selectionLength;
  std::optional<std::string> selectionText;

  friend bool operator==(const SelectionResult&, const SelectionResult&) = default;
};

struct AppSocketError {
  std::string code;  // the raw text of an ErrorCode
  std::string message;

  AppSocketError() = default;
  AppSocketError(std::string code, std::string message) : code(std::move(code)), message(std::move(message)) {}
  AppSocketError(ErrorCode code, std::string message) : code(rawValue(code)), message(std::move(message)) {}

  // The error with this code (internal when the text names none) and
  // message, without details.
  [[nodiscard]] AutomationError automationError() const;

  friend bool operator==(const AppSocketError&, const AppSocketError&) = default;
};

struct AppSocketResponse {
  std::int64_t id = 0;
  std::optional<SelectionResult> result;
  std::optional<AppSocketError> error;

  // The error as an AutomationError when present; else the result, or an
  // empty one when absent. The id is not compared with the request's.
  [[nodiscard]] SelectionResult unwrap() const;

  friend bool operator==(const AppSocketResponse&, const AppSocketResponse&) = default;
};

// Compact JSON without the line feed.
[[nodiscard]] std::string encode(const AppSocketRequest& request);
[[nodiscard]] std::string encode(const AppSocketResponse& response);
// None when the line is not a readable message.
[[nodiscard]] std::optional<AppSocketRequest> decodeRequest(std::string_view line);
[[nodiscard]] std::optional<AppSocketResponse> decodeResponse(std::string_view line);

}  // namespace ravo
