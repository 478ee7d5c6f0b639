#pragma once
// What the lock screen shows and does, apart from drawing it: a gated
// window's view builds its widgets from content() and calls shown() and
// unlockClicked(). The view follows the lock's observed properties (notice,
// isAuthenticating, isLocked) to redraw; it disappears by itself once the
// lock opens.
#include <memory>
#include <optional>
#include <string>

namespace ravo {

class AppLock;

struct AppLockScreenContent {
  std::string windowTitle;
  std::string heading;
  std::string explanation;
  std::optional<std::string> notice;  // the last unsuccessful attempt, shown as it is
  bool unlockEnabled = true;          // off while a prompt is open
  friend bool operator==(const AppLockScreenContent&, const AppLockScreenContent&) = default;
};

class AppLockScreenModel {
 public:
  static constexpr const char* windowTitle = "Ravo Notes";
  static constexpr const char* heading = "Ravo Notes is locked";
  static constexpr const char* explanation = "Use your login password to open your notes.";
  static constexpr const char* unlockLabel = "Unlock";

  explicit AppLockScreenModel(std::shared_ptr<AppLock> lock) : lock_(std::move(lock)) {}

  [[nodiscard]] AppLockScreenContent content() const;
  // The screen became visible: the automatic prompt, once per locked period
  // or activation however many windows show the screen.
  void shown() const;
  // The Unlock button; does nothing while a prompt is open.
  void unlockClicked() const;

 private:
  std::shared_ptr<AppLock> lock_;
};

}  // namespace ravo
