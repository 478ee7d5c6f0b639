#include "RavoNotes/AppLock/AppLockWindowScrubber.h"

namespace ravo {

void AppLockWindowScrubber::scrub(const std::vector<std::shared_ptr<TitledWindow>>& windows) {
  for (const auto& window : windows) {
    if (!window) continue;
    // A window that went away and whose address was reused is a new window.
    auto found = saved_.find(window.get());
    if (found != saved_.end() && found->second.window.lock() != window) saved_.erase(found);
    saved_.try_emplace(window.get(), Saved{window, window->title()});
    window->setTitle(neutralTitle);
  }
}

void AppLockWindowScrubber::restore() {
  for (const auto& [key, saved] : saved_) {
    auto window = saved.window.lock();
    if (!window) continue;
    // A title the application set while locked is newer than the saved one.
    if (window->title() == neutralTitle) window->setTitle(saved.title);
  }
  saved_.clear();
}

}  // namespace ravo
