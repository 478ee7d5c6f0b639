#include "RavoNotes/EditorHost/BlockMenuPopover.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace ravo::app {

namespace {

struct Chosen {
  MenuItem item;
  std::shared_ptr<std::function<void(const MenuItem&)>> choose;
};

void activated(GSimpleAction*, GVariant*, gpointer data) {
  auto* chosen = static_cast<Chosen*>(data);
  if (*chosen->choose) (*chosen->choose)(chosen->item);
}

// Adds the items to `model`, sections split at separators; actions go into
// `actions` as "menu.item-N".
void build(GMenu* model, GSimpleActionGroup* actions, const std::vector<MenuItem>& items, int& counter,
           const std::shared_ptr<std::function<void(const MenuItem&)>>& choose) {
  GMenu* section = g_menu_new();
  auto flush = [&] {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
      g_menu_append_section(model, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const MenuItem& entry : items) {
    if (entry.isSeparator()) {
      flush();
      continue;
    }
    if (!entry.submenu.empty()) {
      GMenu* inner = g_menu_new();
      build(inner, actions, entry.submenu, counter, choose);
      g_menu_append_submenu(section, entry.title.c_str(), G_MENU_MODEL(inner));
      g_object_unref(inner);
      continue;
    }
    const std::string name = "item-" + std::to_string(counter++);
    GSimpleAction* action = entry.checked
                                ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(TRUE))
                                : g_simple_action_new(name.c_str(), nullptr);
    g_simple_action_set_enabled(action, entry.enabled);
    g_signal_connect_data(
        action, "activate", G_CALLBACK(&activated), new Chosen{entry, choose},
        [](gpointer data, GClosure*) { delete static_cast<Chosen*>(data); }, GConnectFlags(0));
    g_action_map_add_action(G_ACTION_MAP(actions), G_ACTION(action));
    g_object_unref(action);
    const std::string detailed = "menu." + name;
    g_menu_append(section, entry.title.c_str(), detailed.c_str());
  }
  flush();
  g_object_unref(section);
}

}  // namespace

PopoverAnchor anchorFor(const CaretRect& rect, double zoom, int viewWidth, int viewHeight) {
  const double width = std::max(1.0, rect.width * zoom);
  const double height = std::max(1.0, rect.height * zoom);
  const double x = std::min(viewWidth - width, std::max(0.0, rect.x * zoom));
  const double y = std::min(viewHeight - height, std::max(0.0, rect.y * zoom));
  return PopoverAnchor{static_cast<int>(std::lround(std::max(0.0, x))), static_cast<int>(std::lround(std::max(0.0, y))),
                       static_cast<int>(std::lround(width)), static_cast<int>(std::lround(height))};
}

GtkWidget* popUpBlockMenu(GtkWidget* view, double zoom, const Menu& menu, std::function<void(const MenuItem&)> choose) {
  GMenu* model = g_menu_new();
  GSimpleActionGroup* actions = g_simple_action_group_new();
  int counter = 0;
  build(model, actions, menu.items, counter, std::make_shared<std::function<void(const MenuItem&)>>(std::move(choose)));
  GtkWidget* popover = gtk_popover_menu_new_from_model(G_MENU_MODEL(model));
  g_object_unref(model);
  gtk_widget_insert_action_group(popover, "menu", G_ACTION_GROUP(actions));
  g_object_unref(actions);
  gtk_widget_set_parent(popover, view);
  gtk_popover_set_has_arrow(GTK_POPOVER(popover), FALSE);
  gtk_popover_set_position(GTK_POPOVER(popover), GTK_POS_BOTTOM);
  const PopoverAnchor anchor = anchorFor(menu.rect, zoom, gtk_widget_get_width(view), gtk_widget_get_height(view));
  const GdkRectangle pointing{anchor.x, anchor.y, anchor.width, anchor.height};
  gtk_popover_set_pointing_to(GTK_POPOVER(popover), &pointing);
  g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover* self, gpointer) {
                     // Unparent later: the popover may still be handling the
                     // click that closed it.
                     g_idle_add_once([](gpointer widget) { gtk_widget_unparent(GTK_WIDGET(widget)); }, self);
                   }),
                   nullptr);
  gtk_popover_popup(GTK_POPOVER(popover));
  return popover;
}

}  // namespace ravo::app
