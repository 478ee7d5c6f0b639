#include "RavoNotes/App/WhatsNewWindow.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>

namespace ravo::app {
namespace {

Gtk::Label* plainLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>(text);
  label->set_use_markup(false);
  label->set_wrap(true);
  label->set_xalign(0);
  label->set_halign(Gtk::Align::START);
  return label;
}

}  // namespace

WhatsNewWindow::WhatsNewWindow(Gtk::Window& parent, const ReleaseNotes& notes) {
  set_title("What\u2019s New");
  set_transient_for(parent);
  set_modal(true);
  set_resizable(false);
  set_default_size(440, -1);

  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 16);
  column->set_margin(24);
  auto* header = plainLabel("What\u2019s New in " + notes.version);
  header->add_css_class("title-2");
  column->append(*header);

  auto* sections = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 10);
  for (const ReleaseNotes::Section& section : notes.sections) {
    if (section.heading) {
      auto* heading = plainLabel(*section.heading);
      heading->add_css_class("heading");
      heading->set_margin_top(6);
      sections->append(*heading);
    }
    for (const std::string& bullet : section.bullets) {
      auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
      auto* dot = Gtk::make_managed<Gtk::Label>("\u2022");
      dot->add_css_class("dim-label");
      dot->set_valign(Gtk::Align::START);
      row->append(*dot);
      auto* text = plainLabel(bullet);
      text->set_hexpand(true);
      row->append(*text);
      sections->append(*row);
    }
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
  scroller->set_max_content_height(420);
  scroller->set_propagate_natural_height(true);
  scroller->set_child(*sections);
  column->append(*scroller);

  auto* proceed = Gtk::make_managed<Gtk::Button>("Continue");
  proceed->add_css_class("suggested-action");
  proceed->set_halign(Gtk::Align::END);
  proceed->set_margin_top(4);
  proceed->signal_clicked().connect([this] { close(); });
  column->append(*proceed);
  set_child(*column);
  set_default_widget(*proceed);

  auto keys = Gtk::EventControllerKey::create();
  keys->signal_key_pressed().connect(
      [this](guint key, guint, Gdk::ModifierType) {
        if (key != GDK_KEY_Escape) return false;
        close();
        return true;
      },
      false);
  add_controller(keys);
}

}  // namespace ravo::app
