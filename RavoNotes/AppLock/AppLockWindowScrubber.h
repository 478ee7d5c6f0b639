#pragma once
// Keeps the library out of window titles while the application is locked.
//
// At the moment of locking, scrub() gives every window the neutral title
// "Ravo Notes" and remembers what each had; after a successful unlock,
// restore() puts the titles back, except where the application set a new
// title meanwhile. Windows are held weakly: one closed while locked is
// skipped and forgotten. (The desktop shows no separate minimized-window
// titles or images here, so titles are all there is to scrub.)
//
// Threads: main loop only, like the lock handlers that call it.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ravo {

// The part of a toplevel window the scrubber touches.
class TitledWindow {
 public:
  virtual ~TitledWindow() = default;
  [[nodiscard]] virtual std::string title() const = 0;
  virtual void setTitle(const std::string& title) = 0;
};

class AppLockWindowScrubber {
 public:
  static constexpr const char* neutralTitle = "Ravo Notes";

  // Scrubbing a window twice keeps the title from before the first time.
  void scrub(const std::vector<std::shared_ptr<TitledWindow>>& windows);
  void restore();
  [[nodiscard]] bool isHolding() const { return !saved_.empty(); }

 private:
  struct Saved {
    std::weak_ptr<TitledWindow> window;
    std::string title;
  };
  std::map<const TitledWindow*, Saved> saved_;
};

}  // namespace ravo
