#include "RavoNotesAutomation/XCallback/XCallbackOutcome.h"

#include <array>

#include "RavoNotesAutomation/XCallback/URLParts.h"
#include "RavoNotesCore/Library/LegacyNames.h"
#include "RavoNotesCore/Support/Log.h"

namespace ravo {
namespace {

constexpr std::array<std::string_view, 8> refusedPrefixes = {
    "x-apple-", "itms", "ms-", "googlechrome", "firefox", "opera", "microsoft-edge", "brave",
};

const log::Logger& callbackLog() {
  static const log::Logger logger("xcallback");
  return logger;
}

std::string encodedPairs(const XCallbackPairs& pairs) {
  std::string joined;
  for (const auto& [name, value] : pairs) {
    if (!joined.empty()) joined += '&';
    joined += url::percentEncodedUnreserved(name) + "=" + url::percentEncodedUnreserved(value);
  }
  return joined;
}

}  // namespace

XCallbackOutcome XCallbackOutcome::failed(XCallbackFailure failure, bool detailed) {
  XCallbackOutcome outcome;
  outcome.failure = std::move(failure);
  outcome.detailedErrors = detailed;
  return outcome;
}

const std::set<std::string>& XCallbackOutcome::refusedSchemes() {
  static const std::set<std::string> schemes = {
      "http",
      "https",
      "file",
      "ftp",
      "data",
      "javascript",
      "about",
      std::string(LegacyNames::urlScheme),
      "ravonotes",
      std::string(LegacyNames::urlScheme) + "-dev",
      "ravonotes-dev",
      "blob",
      "ws",
      "wss",
      "ssh",
      "sftp",
      "smb",
      "afp",
      "vnc",
      "tel",
      "sms",
      "mailto",
      "facetime",
  };
  return schemes;
}

bool XCallbackOutcome::isAllowedCallbackScheme(std::string_view given) {
  const std::string scheme = url::lowercasedASCII(given);
  if (scheme.empty() || scheme.front() < 'a' || scheme.front() > 'z') return false;
  for (const char c : scheme) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    if (!allowed) return false;
  }
  if (refusedSchemes().contains(scheme)) return false;
  for (const std::string_view prefix : refusedPrefixes) {
    if (scheme.starts_with(prefix)) return false;
  }
  return true;
}

std::optional<std::string> XCallbackOutcome::callbackURL(const XCallbackRequest& request) const {
  std::optional<std::string> target;
  XCallbackPairs pairs;
  if (failure) {
    target = request.error;
    pairs = {{"errorCode", std::to_string(failure->code)},
             {"errorMessage", detailedErrors ? failure->message : XCallbackFailure::genericMessage(failure->code)}};
  } else {
    if (!success) return std::nullopt;
    target = request.success;
    pairs = *success;
  }
  if (!target) return std::nullopt;
  std::optional<URLParts> parts = URLParts::split(*target);
  const std::string scheme = parts && parts->scheme ? url::lowercasedASCII(*parts->scheme) : std::string();
  if (!isAllowedCallbackScheme(scheme)) {
    callbackLog().error("callback dropped: scheme " + scheme + " is not allowed");
    return std::nullopt;
  }
  const std::string joined = encodedPairs(pairs);
  if (!joined.empty()) parts->query = parts->query && !parts->query->empty() ? *parts->query + "&" + joined : joined;
  return parts->joined();
}

int xcallbackFailureCode(ErrorCode code) {
  static constexpr std::array<int, 14> table = {1, 2, 2, 1, 3, 3, 6, 6, 6, 1, 3, 1, 1, 1};
  const auto position = static_cast<std::size_t>(code);
  return position < table.size() ? table[position] : 6;
}

XCallbackFailure xcallbackFailure(const AutomationError& error) {
  return XCallbackFailure(xcallbackFailureCode(error.code), error.message);
}

xcallbackUI::Select selectIntent(const XCallbackRequest& request, SidebarScope scope,
                                 const std::optional<std::string>& search) {
  xcallbackUI::Select select;
  select.scope = std::move(scope);
  if (search && !search->empty()) select.search = search;
  select.showWindow = request.flag("show_window").value_or(true);
  return select;
}

}  // namespace ravo
