#include "RavoNotes/AppLockView/AppLockGate.h"

#include <glibmm/markup.h>
#include <gtkmm/root.h>
#include <gtkmm/window.h>

#include "RavoNotes/AppLock/AppLock.h"

namespace ravo {
namespace {

constexpr int spacing = 14;
constexpr int padding = 32;
constexpr int minimumHeight = 260;
constexpr int symbolSize = 40;

// The notice's colour: orange, readable on light and dark backgrounds.
constexpr const char* noticeColour = "#e66100";

}  // namespace

AppLockScreen::AppLockScreen(std::shared_ptr<AppLock> lock)
    : Gtk::Box(Gtk::Orientation::VERTICAL, spacing), lock_(std::move(lock)), model_(lock_) {
  set_halign(Gtk::Align::FILL);
  set_valign(Gtk::Align::FILL);
  set_hexpand(true);
  set_vexpand(true);
  set_size_request(-1, minimumHeight);
  set_margin(padding);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, spacing);
  column->set_halign(Gtk::Align::CENTER);
  column->set_valign(Gtk::Align::CENTER);
  column->set_vexpand(true);
  append(*column);

  symbol_.set_from_icon_name("system-lock-screen-symbolic");
  symbol_.set_pixel_size(symbolSize);
  symbol_.add_css_class("dim-label");
  gtk_accessible_update_state(GTK_ACCESSIBLE(symbol_.gobj()), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
  heading_.add_css_class("title-2");
  explanation_.add_css_class("dim-label");
  explanation_.set_wrap(true);
  explanation_.set_justify(Gtk::Justification::CENTER);
  notice_.set_wrap(true);
  notice_.set_justify(Gtk::Justification::CENTER);
  unlock_.set_label(AppLockScreenModel::unlockLabel);
  unlock_.add_css_class("suggested-action");
  unlock_.set_halign(Gtk::Align::CENTER);
  unlock_.signal_clicked().connect([this] { model_.unlockClicked(); });
  for (Gtk::Widget* item :
       std::initializer_list<Gtk::Widget*>{&symbol_, &heading_, &explanation_, &notice_, &unlock_}) {
    column->append(*item);
  }

  signal_map().connect([this] {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) window->set_default_widget(unlock_);
    model_.shown();
  });
  observer_ = lock_->observe([this](AppLock::Property) { refresh(); });
  refresh();
}

AppLockScreen::~AppLockScreen() {
  lock_->removeObserver(observer_);
}

void AppLockScreen::refresh() {
  const AppLockScreenContent content = model_.content();
  heading_.set_text(content.heading);
  explanation_.set_text(content.explanation);
  // The notice is shown as it is: escaped, never read as markup.
  notice_.set_markup(std::string("<span foreground=\"") + noticeColour + "\">" +
                     Glib::Markup::escape_text(content.notice.value_or("")) + "</span>");
  notice_.set_visible(content.notice.has_value());
  unlock_.set_sensitive(content.unlockEnabled);
}

AppLockGate::AppLockGate(std::shared_ptr<AppLock> lock, ContentFactory makeContent)
    : lock_(std::move(lock)), makeContent_(std::move(makeContent)), screen_(lock_) {
  set_transition_type(Gtk::StackTransitionType::NONE);
  add(screen_, "locked");
  // A gate placed in its window after it was made: the title follows then.
  signal_map().connect([this] {
    if (lock_->isLocked()) neutraliseTitle();
  });
  observer_ = lock_->observe([this](AppLock::Property property) {
    if (property == AppLock::Property::isLocked) follow();
  });
  follow();
}

AppLockGate::~AppLockGate() {
  lock_->removeObserver(observer_);
}

void AppLockGate::follow() {
  if (lock_->isLocked()) {
    showLockScreen();
  } else {
    showContent();
  }
}

void AppLockGate::showLockScreen() {
  set_visible_child(screen_);
  if (content_ != nullptr) {
    remove(*content_);  // managed: destroyed with its last reference
    content_ = nullptr;
  }
  neutraliseTitle();
}

void AppLockGate::neutraliseTitle() {
  if (auto* window = dynamic_cast<Gtk::Window*>(get_root())) window->set_title(AppLockScreenModel::windowTitle);
}

void AppLockGate::showContent() {
  if (content_ == nullptr) {
    content_ = makeContent_();
    if (content_ == nullptr) return;
    add(*content_, "content");
  }
  set_visible_child(*content_);
}

}  // namespace ravo
