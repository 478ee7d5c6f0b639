#include "RavoNotesAutomation/XCallback/XCallbackRequest.h"

#include <vector>

#include "RavoNotesAutomation/XCallback/URLParts.h"
#include "RavoNotesCore/Library/AppIdentity.h"

namespace ravo {
namespace {

constexpr std::array<std::string_view, 18> rawNames = {
    "open-note",  "create",     "add-text", "add-file", "tags",           "open-tag",
    "rename-tag", "delete-tag", "trash",    "archive",  "untagged",       "todo",
    "today",      "locked",     "search",   "grab-url", "open-workspace", "close-workspace",
};

const char* const notThisGrammar = "Not a ravonotes://x-callback-url/ URL";

struct QueryItem {
  std::string name;
  std::string value;
};

// The items of a percent-encoded query; none when one does not decode.
std::optional<std::vector<QueryItem>> queryItems(const std::string& query) {
  std::vector<QueryItem> items;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = query.find('&', start);
    const std::string_view item = std::string_view(query).substr(start, end - start);
    const std::size_t equals = item.find('=');
    auto name = url::percentDecoded(item.substr(0, equals));
    auto value = equals == std::string_view::npos ? std::optional<std::string>("")
                                                  : url::percentDecoded(item.substr(equals + 1));
    if (!name || !value) return std::nullopt;
    items.push_back({std::move(*name), std::move(*value)});
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return items;
}

// A callback parameter's value as a URL: none when empty or not a URL.
std::optional<std::string> callbackURL(const std::string& value) {
  if (value.empty() || !URLParts::split(value)) return std::nullopt;
  return value;
}

}  // namespace

namespace xcallbackActions {

const std::array<XCallbackAction, 18> allCases = {
    XCallbackAction::openNote,  XCallbackAction::create,        XCallbackAction::addText,
    XCallbackAction::addFile,   XCallbackAction::tags,          XCallbackAction::openTag,
    XCallbackAction::renameTag, XCallbackAction::deleteTag,     XCallbackAction::trash,
    XCallbackAction::archive,   XCallbackAction::untagged,      XCallbackAction::todo,
    XCallbackAction::today,     XCallbackAction::locked,        XCallbackAction::search,
    XCallbackAction::grabURL,   XCallbackAction::openWorkspace, XCallbackAction::closeWorkspace,
};

std::string_view rawName(XCallbackAction action) {
  return rawNames.at(static_cast<std::size_t>(action));
}

std::optional<XCallbackAction> fromRawName(std::string_view name) {
  for (std::size_t i = 0; i < rawNames.size(); ++i) {
    if (rawNames[i] == name) return allCases[i];
  }
  return std::nullopt;
}

}  // namespace xcallbackActions

std::string XCallbackFailure::genericMessage(int code) {
  switch (code) {
    case 1:
      return "Invalid parameter";
    case 2:
      return "Note not found";
    case 3:
      return "Note is locked or read-only";
    case 4:
      return "Invalid or missing token";
    case 5:
      return "Action not supported";
    default:
      return "The action failed";
  }
}

XCallbackMode parseXCallbackMode(const std::optional<std::string>& value) {
  if (!value || value->empty()) return XCallbackMode::append;
  const std::string mode = url::lowercasedASCII(*value);
  if (mode == "append") return XCallbackMode::append;
  if (mode == "prepend") return XCallbackMode::prepend;
  if (mode == "replace_all") return XCallbackMode::replaceAll;
  if (mode == "replace") return XCallbackMode::replace;
  throw XCallbackFailure(1, "Invalid mode: " + *value + " (use prepend, append, replace_all or replace)");
}

const std::set<std::string>& XCallbackRequest::acceptedSchemes() {
  static const std::set<std::string> schemes = [] {
    std::set<std::string> all;
    for (const AppIdentity identity : AppIdentity::allCases) {
      for (const std::string& scheme : identity.urlSchemes()) all.insert(url::lowercasedASCII(scheme));
    }
    return all;
  }();
  return schemes;
}

XCallbackRequest XCallbackRequest::parse(std::string_view text) {
  const std::optional<URLParts> parts = URLParts::split(text);
  if (!parts || !parts->scheme || !acceptedSchemes().contains(url::lowercasedASCII(*parts->scheme)) ||
      !parts->authority || url::lowercasedASCII(parts->host()) != host) {
    throw XCallbackFailure(1, notThisGrammar);
  }
  const std::optional<std::string> path = url::percentDecoded(parts->path);
  if (!path) throw XCallbackFailure(1, notThisGrammar);
  std::string name;
  for (std::size_t start = 0; start <= path->size();) {
    const std::size_t slash = path->find('/', start);
    const std::size_t end = slash == std::string::npos ? path->size() : slash;
    if (end > start) {
      name = path->substr(start, end - start);
      break;
    }
    start = end + 1;
  }
  const auto action = xcallbackActions::fromRawName(url::lowercasedASCII(name));
  if (!action) throw XCallbackFailure(5, "Action not supported: " + name);

  XCallbackRequest request;
  request.action = *action;
  if (parts->query) {
    const auto items = queryItems(*parts->query);
    if (!items) throw XCallbackFailure(1, notThisGrammar);
    for (const QueryItem& item : *items) request.params.emplace(item.name, item.value);
  }
  const auto takeCallback = [&](const std::string& key) -> std::optional<std::string> {
    const auto found = request.params.find(key);
    if (found == request.params.end()) return std::nullopt;
    std::optional<std::string> target = callbackURL(found->second);
    request.params.erase(found);
    return target;
  };
  request.success = takeCallback("x-success");
  request.error = takeCallback("x-error");
  request.cancel = takeCallback("x-cancel");
  return request;
}

std::optional<std::string> XCallbackRequest::errorURLOf(std::string_view text) {
  const std::size_t question = text.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string query(text.substr(question + 1));
  query = query.substr(0, query.find('#'));
  std::size_t start = 0;
  while (true) {
    const std::size_t end = query.find('&', start);
    const std::string_view item = std::string_view(query).substr(start, end - start);
    const std::size_t equals = item.find('=');
    if (equals != std::string_view::npos && url::percentDecoded(item.substr(0, equals)) == "x-error") {
      const auto value = url::percentDecoded(item.substr(equals + 1));
      if (value && !value->empty()) return callbackURL(*value);
    }
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
}

std::optional<std::string> XCallbackRequest::value(const std::string& name) const {
  const auto found = params.find(name);
  if (found == params.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

std::optional<std::string> XCallbackRequest::raw(const std::string& name) const {
  const auto found = params.find(name);
  if (found == params.end()) return std::nullopt;
  return found->second;
}

std::optional<bool> XCallbackRequest::flag(const std::string& name) const {
  const auto found = params.find(name);
  if (found == params.end()) return std::nullopt;
  const std::string text = url::lowercasedASCII(found->second);
  if (text == "yes") return true;
  if (text == "no") return false;
  return std::nullopt;
}

}  // namespace ravo
