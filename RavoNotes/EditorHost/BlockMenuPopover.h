#pragma once
// A block menu shown as a popover menu under its caret rectangle in the web
// view. The rectangle is in page coordinates before zoom: it is scaled by
// the view's zoom and kept inside the view. Items act through their own
// action group; a chosen item is handed to `choose` (which should hold its
// owner weakly). The popover removes itself once closed.
//
// Main thread only.
#include <functional>

#include "RavoNotes/EditorHost/BlockMenus.h"

typedef struct _GtkWidget GtkWidget;

namespace ravo::app {

// The rectangle (x, y, width, height) the menu points at, in the view's
// coordinates.
struct PopoverAnchor {
  int x = 0;
  int y = 0;
  int width = 1;
  int height = 1;
  friend bool operator==(const PopoverAnchor&, const PopoverAnchor&) = default;
};
[[nodiscard]] PopoverAnchor anchorFor(const CaretRect& rect, double zoom, int viewWidth, int viewHeight);

// Shows `menu` over `view`; returns the popover (owned by the view).
GtkWidget* popUpBlockMenu(GtkWidget* view, double zoom, const Menu& menu, std::function<void(const MenuItem&)> choose);

}  // namespace ravo::app
