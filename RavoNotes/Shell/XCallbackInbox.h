#pragma once
// The first stop of URLs that other programs send to the application.
//
// URLs arrive as soon as the application object exists, before the library
// is open; the inbox holds them (at most maxWaiting, the rest dropped and
// logged, never answered) until a handler is attached, then hands each to it
// in arrival order. A library that never opens leaves them waiting for the
// rest of the run.
//
// Also decides where an opened item goes: the application's own URL
// schemes to the inbox, file: URLs to the open-files handler, anything else
// nowhere.
//
// Threads: main loop only.
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo::app {

class XCallbackInbox {
 public:
  using Handler = std::function<void(const std::string& url)>;
  static constexpr std::size_t maxWaiting = 16;

  // Hands the URL to the handler, or queues it while there is none.
  void receive(std::string url);
  // Attaches the handler (replacing none); waiting URLs stay queued until
  // deliverPending().
  void attach(Handler handler) { handler_ = std::move(handler); }
  // Hands every waiting URL to the handler, oldest first. URLs a handler
  // call receives meanwhile go straight to the handler.
  void deliverPending();

  [[nodiscard]] std::size_t waitingCount() const { return pending_.size(); }
  [[nodiscard]] bool hasHandler() const { return static_cast<bool>(handler_); }

 private:
  std::deque<std::string> pending_;
  Handler handler_;
};

enum class OpenedItemRoute { xCallback, file, dropped };

// Where an item with this URL scheme goes; `ourSchemes` are the
// application's own (compared without regard to ASCII case, as schemes are).
[[nodiscard]] OpenedItemRoute routeOpenedItem(std::string_view scheme, const std::vector<std::string>& ourSchemes);

}  // namespace ravo::app
