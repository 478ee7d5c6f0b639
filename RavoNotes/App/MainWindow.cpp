#include "RavoNotes/App/MainWindow.h"

#include <gtkmm/image.h>
#include <gtkmm/label.h>

namespace ravo::app {
namespace {

Gtk::Widget* placeholder(const char* text, const char* cssClass) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->add_css_class("dim-label");
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL);
  box->add_css_class(cssClass);
  box->set_valign(Gtk::Align::FILL);
  label->set_vexpand(true);
  box->append(*label);
  return box;
}

}  // namespace

MainWindow::MainWindow(const std::optional<std::string>& startupError) {
  set_title(title);
  set_default_size(defaultWidth, defaultHeight);
  if (startupError) {
    buildStartupError(*startupError);
  } else {
    buildPanes();
  }
}

void MainWindow::buildPanes() {
  outer_.set_start_child(*placeholder("Tags", "sidebar"));
  outer_.set_resize_start_child(false);
  outer_.set_shrink_start_child(false);
  outer_.set_position(220);
  Gtk::Widget* noteList = placeholder("Notes", "note-list");
  Gtk::Widget* editor = placeholder("No note selected", "view");
  inner_.set_start_child(*noteList);
  inner_.set_end_child(*editor);
  bridge_.attachAnchor(*noteList);
  bridge_.setEditorView(editor);
  inner_.set_resize_start_child(false);
  inner_.set_shrink_start_child(false);
  inner_.set_position(320);
  outer_.set_end_child(inner_);
  set_child(outer_);
}

void MainWindow::buildStartupError(const std::string& description) {
  errorPage_.set_spacing(12);
  errorPage_.set_valign(Gtk::Align::CENTER);
  errorPage_.set_halign(Gtk::Align::CENTER);
  errorPage_.set_margin(48);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("dialog-error-symbolic");
  icon->set_pixel_size(64);
  auto* heading = Gtk::make_managed<Gtk::Label>("Ravo Notes could not open its library");
  heading->add_css_class("title-1");
  auto* detail = Gtk::make_managed<Gtk::Label>(description);
  detail->set_wrap(true);
  detail->set_max_width_chars(70);
  detail->set_selectable(true);
  errorPage_.append(*icon);
  errorPage_.append(*heading);
  errorPage_.append(*detail);
  set_child(errorPage_);
}

}  // namespace ravo::app
