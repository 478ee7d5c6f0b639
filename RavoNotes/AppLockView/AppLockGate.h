#pragma once
// A window's content behind the application lock.
//
// AppLockGate is a stack with two pages: the window's content while the
// application is unlocked, the lock screen while it is locked. The content
// is built by the caller's factory only while unlocked and is destroyed the
// moment the lock engages, so nothing of the library stays in the widget
// tree (or in an accessibility tree or a screenshot) behind the lock screen.
// While the lock screen shows, the window's title reads "Ravo Notes"; the
// window scrubber restores the real title after an unlock.
//
// AppLockScreen draws AppLockScreenModel: a lock symbol, the heading, the
// explanation, the last attempt's notice (when there is one) and the Unlock
// button (Return), disabled while a prompt is open. Showing it starts the
// automatic prompt.
//
// Threads: main loop only. The gate observes the lock for its own lifetime.
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/stack.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "RavoNotes/AppLock/AppLockScreenModel.h"

namespace ravo {

class AppLock;

class AppLockScreen : public Gtk::Box {
 public:
  explicit AppLockScreen(std::shared_ptr<AppLock> lock);
  ~AppLockScreen() override;
  AppLockScreen(const AppLockScreen&) = delete;
  AppLockScreen& operator=(const AppLockScreen&) = delete;

  // Redraws from the lock's current state.
  void refresh();
  [[nodiscard]] Gtk::Button& unlockButton() { return unlock_; }
  [[nodiscard]] const Gtk::Label& noticeLabel() const { return notice_; }

 private:
  std::shared_ptr<AppLock> lock_;
  AppLockScreenModel model_;
  std::int64_t observer_ = 0;
  Gtk::Image symbol_;
  Gtk::Label heading_;
  Gtk::Label explanation_;
  Gtk::Label notice_;
  Gtk::Button unlock_;
};

class AppLockGate : public Gtk::Stack {
 public:
  // Builds the window's content; called each time the application unlocks
  // (and at once when it is unlocked now). It returns a widget made with
  // Gtk::make_managed, which the gate then owns.
  using ContentFactory = std::function<Gtk::Widget*()>;

  AppLockGate(std::shared_ptr<AppLock> lock, ContentFactory makeContent);
  ~AppLockGate() override;
  AppLockGate(const AppLockGate&) = delete;
  AppLockGate& operator=(const AppLockGate&) = delete;

  // The content while unlocked; none while locked.
  [[nodiscard]] Gtk::Widget* content() const { return content_; }
  [[nodiscard]] AppLockScreen& lockScreen() { return screen_; }

 private:
  void follow();
  void showLockScreen();
  void showContent();
  void neutraliseTitle();

  std::shared_ptr<AppLock> lock_;
  ContentFactory makeContent_;
  std::int64_t observer_ = 0;
  AppLockScreen screen_;
  Gtk::Widget* content_ = nullptr;
};

}  // namespace ravo
