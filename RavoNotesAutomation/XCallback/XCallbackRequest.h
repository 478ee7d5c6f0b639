#pragma once
// x-callback URLs: "ravonotes://x-callback-url/<action>?<parameters>".
//
// Other programs, the widgets and the command-line tool ask the application
// to act on the library with such URLs. The parser turns one into an
// XCallbackRequest or refuses it with an XCallbackFailure; the executor runs
// the request and the outcome's callback URL tells the caller the result.
//
// Grammar: a scheme (any of every build identity's URL schemes, in any
// letter case), "://", the host "x-callback-url" (any case), "/", the action
// name (any case), optionally "/" and anything, "?" and a query, "#" and a
// fragment. Query items are split at "&" and their first "="; names and
// values are percent-decoded as UTF-8 and "+" stays a plus sign. The first
// occurrence of a name wins. "x-success", "x-error" and "x-cancel" are taken
// out of the parameters as callback URLs; "token" stays in them.
//
// Values; parsing has no effects and may run on any thread.
#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "RavoNotesCore/Support/Error.h"

namespace ravo {

// The 18 actions, in declaration order.
enum class XCallbackAction {
  openNote,
  create,
  addText,
  addFile,
  tags,
  openTag,
  renameTag,
  deleteTag,
  trash,
  archive,
  untagged,
  todo,
  today,
  locked,
  search,
  grabURL,
  openWorkspace,
  closeWorkspace,
};

namespace xcallbackActions {
extern const std::array<XCallbackAction, 18> allCases;
// "open-note", "create", ... "close-workspace".
[[nodiscard]] std::string_view rawName(XCallbackAction action);
// The action with exactly this raw name (case-sensitive), or none.
[[nodiscard]] std::optional<XCallbackAction> fromRawName(std::string_view name);
}  // namespace xcallbackActions

// A refused x-callback request: a code from 1 to 6 and the detailed text
// (only a caller holding the automation token ever sees it).
class XCallbackFailure : public Error {
 public:
  XCallbackFailure(int code, std::string message) : code(code), message(std::move(message)) {}
  [[nodiscard]] std::string description() const override { return message; }

  // The text any caller may see: "Invalid parameter", "Note not found",
  // "Note is locked or read-only", "Invalid or missing token", "Action not
  // supported", and "The action failed" for every other code.
  [[nodiscard]] static std::string genericMessage(int code);

  friend bool operator==(const XCallbackFailure& a, const XCallbackFailure& b) {
    return a.code == b.code && a.message == b.message;
  }

  int code;
  std::string message;
};

// How add-text and add-file place their text.
enum class XCallbackMode { append, prepend, replaceAll, replace };

// The mode of a "mode" value: absent or empty is append; else the value,
// lower-cased, must be "append", "prepend", "replace_all" or "replace".
// Throws XCallbackFailure 1 "Invalid mode: <value> (use prepend, append,
// replace_all or replace)".
[[nodiscard]] XCallbackMode parseXCallbackMode(const std::optional<std::string>& value);

struct XCallbackRequest {
  XCallbackAction action = XCallbackAction::openNote;
  std::map<std::string, std::string> params;
  // Callback URLs, each as written in the request after percent-decoding;
  // absent when not given, empty or not a URL.
  std::optional<std::string> success;
  std::optional<std::string> error;
  std::optional<std::string> cancel;  // carried, never called back

  static constexpr std::string_view canonicalScheme = "ravonotes";
  static constexpr std::string_view host = "x-callback-url";

  // The URL schemes of every build identity, lower case.
  [[nodiscard]] static const std::set<std::string>& acceptedSchemes();

  // Throws XCallbackFailure 1 "Not a ravonotes://x-callback-url/ URL" for a
  // URL of another form, 5 "Action not supported: <name as written>" for a
  // missing or unknown action.
  [[nodiscard]] static XCallbackRequest parse(std::string_view url);

  // The error URL a refused URL is still answered at: the first "x-error"
  // item of its query with a non-empty value, when that is a URL.
  [[nodiscard]] static std::optional<std::string> errorURLOf(std::string_view url);

  // The parameter's value when present and not empty.
  [[nodiscard]] std::optional<std::string> value(const std::string& name) const;
  // The raw parameter (present, possibly empty).
  [[nodiscard]] std::optional<std::string> raw(const std::string& name) const;
  // "yes" is true and "no" false, in any letter case; anything else, or a
  // missing parameter, is not given.
  [[nodiscard]] std::optional<bool> flag(const std::string& name) const;
};

}  // namespace ravo
