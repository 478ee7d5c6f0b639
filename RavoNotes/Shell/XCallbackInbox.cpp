#include "RavoNotes/Shell/XCallbackInbox.h"

#include <algorithm>

#include "RavoNotesCore/Support/Log.h"

namespace ravo::app {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

void XCallbackInbox::receive(std::string url) {
  if (handler_) {
    handler_(url);
    return;
  }
  if (pending_.size() >= maxWaiting) {
    log::Logger("app").error("x-callback: dropped a URL, too many waiting for the app to start");
    return;
  }
  pending_.push_back(std::move(url));
}

void XCallbackInbox::deliverPending() {
  if (!handler_ || pending_.empty()) return;
  std::deque<std::string> waiting;
  waiting.swap(pending_);
  for (const std::string& url : waiting) handler_(url);
}

OpenedItemRoute routeOpenedItem(std::string_view scheme, const std::vector<std::string>& ourSchemes) {
  for (const std::string& ours : ourSchemes) {
    if (equalsIgnoringCase(scheme, ours)) return OpenedItemRoute::xCallback;
  }
  if (equalsIgnoringCase(scheme, "file")) return OpenedItemRoute::file;
  return OpenedItemRoute::dropped;
}

}  // namespace ravo::app
