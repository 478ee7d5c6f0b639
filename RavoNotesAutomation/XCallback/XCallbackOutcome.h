#pragma once
// What one x-callback action hands back, and the callback URL made of it.
//
// An outcome holds the step the application's windows take (open a note,
// select a list, open or close a workspace, or nothing), the values for the
// x-success callback, or a failure for the x-error callback. A failure's
// detailed message goes back only when the request carried the valid
// automation token; every other caller sees the generic text of its code.
//
// Callback URLs are opened with the desktop's URL handler, never run. Only
// schemes of other programs are allowed: web, file, script, data and mail
// schemes, this application's own schemes and schemes that open browsers or
// system stores are refused (the callback is dropped and logged).
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/XCallback/XCallbackRequest.h"
#include "RavoNotesCore/Queries/SidebarScope.h"

namespace ravo {

namespace xcallbackUI {
struct OpenNote {
  std::string id;
  std::optional<std::string> header;
  bool newWindow = false;
  bool floating = false;
  bool edit = false;
  std::optional<std::string> find;
  bool showWindow = true;
  friend bool operator==(const OpenNote&, const OpenNote&) = default;
};
struct Select {
  SidebarScope scope = SidebarScope::notes();
  std::optional<std::string> search;
  bool showWindow = true;
  friend bool operator==(const Select&, const Select&) = default;
};
struct OpenWorkspace {
  std::string name;
  friend bool operator==(const OpenWorkspace&, const OpenWorkspace&) = default;
};
struct None {
  friend bool operator==(const None&, const None&) = default;
};
struct CloseWorkspace {
  friend bool operator==(const CloseWorkspace&, const CloseWorkspace&) = default;
};
}  // namespace xcallbackUI

// What the application's user interface does after an action.
using XCallbackUIIntent = std::variant<xcallbackUI::OpenNote, xcallbackUI::Select, xcallbackUI::OpenWorkspace,
                                       xcallbackUI::None, xcallbackUI::CloseWorkspace>;

using XCallbackPairs = std::vector<std::pair<std::string, std::string>>;

struct XCallbackOutcome {
  XCallbackUIIntent ui = xcallbackUI::None{};
  // Absent: no success callback; empty: a callback with nothing appended.
  std::optional<XCallbackPairs> success;
  std::optional<XCallbackFailure> failure;
  bool detailedErrors = false;
  // The request's receipt fingerprint, settled once the answer was sent.
  std::optional<std::string> receipt;

  // A failure outcome: nothing shown, no success values, no receipt.
  [[nodiscard]] static XCallbackOutcome failed(XCallbackFailure failure, bool detailed);

  // The URL to open for this outcome, or none: the request's x-error URL
  // with "errorCode" and "errorMessage" appended for a failure, else its
  // x-success URL with the success values; none without such a URL, without
  // success values, or for a refused scheme (logged). Values are
  // percent-encoded outside the unreserved characters; the target's own
  // query, fragment and other parts are kept.
  [[nodiscard]] std::optional<std::string> callbackURL(const XCallbackRequest& request) const;

  // Whether a callback may use the scheme (compared in lower case): a letter
  // first, then letters, digits, "+", "-" and "."; not a refused scheme and
  // not starting with a refused prefix.
  [[nodiscard]] static bool isAllowedCallbackScheme(std::string_view scheme);
  [[nodiscard]] static const std::set<std::string>& refusedSchemes();
};

// The failure code of an automation error: usage, ambiguous and the tag,
// attachment and URL errors 1; not found 2; locked and read-only 3; every
// other code 6.
[[nodiscard]] int xcallbackFailureCode(ErrorCode code);
// The failure of an automation error: its code as above and its message.
[[nodiscard]] XCallbackFailure xcallbackFailure(const AutomationError& error);

// A list selection: the search absent when empty, show_window yes unless
// the request says "no".
[[nodiscard]] xcallbackUI::Select selectIntent(const XCallbackRequest& request, SidebarScope scope,
                                               const std::optional<std::string>& search);

}  // namespace ravo
