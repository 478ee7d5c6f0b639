#pragma once
// The native menus of the blocks the editor page draws: headings (fold,
// link, level), tables (rows, columns, alignment, copy as) and callouts
// (type). A page request becomes a Menu value, built from the request and the
// shown note's current text; the view pops it up at the caret rectangle and
// calls choose() with the item picked. Choosing sends an editor command to
// the page through the controller (which drops edits of a read-only note) or
// puts a link to the heading on the clipboard.
//
// Enabled states, check marks and links are those of the moment the menu was
// built. Main thread only; the controller is held weakly and a request for
// a note that is not shown is dropped.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/EditorBridge/BridgeRecords.h"
#include "RavoNotesCore/EditorBridge/EditorEnumerations.h"

namespace ravo::app {

class EditorBridgeController;

struct MenuItem {
  std::string title;  // empty for a separator
  bool enabled = true;
  bool checked = false;
  std::optional<std::string> toolTip;
  // What choosing does: an editor command, or the link text to copy.
  std::optional<EditorCommandName> command;
  std::map<std::string, CommandArgument> args;
  std::optional<std::string> copiesLink;
  std::vector<MenuItem> submenu;

  [[nodiscard]] bool isSeparator() const { return title.empty(); }
};

struct Menu {
  std::vector<MenuItem> items;
  CaretRect rect;
};

// The editor's optional block features.
struct EditorFeatures {
  bool tables = true;
  bool folding = true;
};

class BlockMenus {
 public:
  explicit BlockMenus(std::weak_ptr<EditorBridgeController> editor) : editor_(std::move(editor)) {}

  EditorFeatures features;
  // Shows a built menu at its caret rectangle.
  std::function<void(const Menu&)> popUp;
  // True when the note lies in the trash.
  std::function<bool(const std::string& noteId)> isTrashed;
  // Puts text on the clipboard.
  std::function<void(const std::string& text)> copyText;
  // The failure signal of a command that could not act.
  std::function<void()> beep;

  void showHeadingMenu(const HeadingMenuRequest& request);
  void showTableMenu(const TableMenuRequest& request);
  void showCalloutMenu(const CalloutMenuRequest& request);
  // Copies a link to the heading on the caret's line, or beeps.
  void copyLinkToCurrentHeading();
  // Acts on a chosen item.
  void choose(const MenuItem& item);

  // "[[title/heading]]" with "/" in the title written "\/", or why the
  // heading cannot be linked.
  struct HeadingLink {
    std::optional<std::string> link;
    std::string reason;
  };
  [[nodiscard]] static HeadingLink headingLink(const std::string& title, const std::string& heading,
                                               const std::vector<std::string>& earlierHeadings);
  // Whether the heading's section (to the next heading of the same or a
  // higher rank) holds any non-blank line.
  [[nodiscard]] static bool headingHasContent(const std::string& text, std::int64_t level, std::int64_t line,
                                              const std::vector<std::pair<std::int64_t, std::int64_t>>& headings);

 private:
  [[nodiscard]] std::shared_ptr<EditorBridgeController> shownEditor(const std::string& noteId, const char* kind) const;
  [[nodiscard]] bool editable() const;
  void show(Menu menu);

  std::weak_ptr<EditorBridgeController> editor_;
};

}  // namespace ravo::app
