#include "RavoNotes/EditorHost/BlockMenus.h"

#include <algorithm>

#include "RavoNotes/EditorHost/EditorBridgeController.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo::app {

namespace {

const log::Logger& logger() {
  static const log::Logger instance("editor");
  return instance;
}

std::string collapsed(const std::string& text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    const bool space = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (space) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

MenuItem item(std::string title, bool enabled, std::optional<EditorCommandName> command = std::nullopt,
              std::map<std::string, CommandArgument> args = {}) {
  MenuItem out;
  out.title = std::move(title);
  out.enabled = enabled;
  out.command = command;
  out.args = std::move(args);
  return out;
}

MenuItem separator() {
  MenuItem out;
  out.enabled = false;
  return out;
}

CommandArgument text(std::string value) {
  return CommandArgument{std::move(value)};
}

// 1 plus the line feeds among the first `offset` UTF-16 units of `text`.
std::int64_t lineNumber(const std::string& text, std::int64_t offset) {
  std::int64_t line = 1;
  std::int64_t units = 0;
  for (std::size_t i = 0; i < text.size() && units < offset; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) == 0x80) continue;
    units += c >= 0xF0 ? 2 : 1;
    if (c == '\n') ++line;
  }
  return line;
}

}  // namespace

BlockMenus::HeadingLink BlockMenus::headingLink(const std::string& title, const std::string& heading,
                                                const std::vector<std::string>& earlierHeadings) {
  const std::string name = collapsed(title);
  const std::string target = collapsed(heading);
  if (name.empty()) return {std::nullopt, "the note has no title"};
  for (const std::string& earlier : earlierHeadings) {
    if (collapsed(earlier) == target) return {std::nullopt, "its text appears earlier in the note"};
  }
  auto unsafe = [](const std::string& value) { return value.find_first_of("[]|") != std::string::npos; };
  if (unsafe(name) || unsafe(target) || target.empty() || title.find("  ") != std::string::npos) {
    return {std::nullopt, "the note title or heading contains [ ] or |, or the title repeats a space"};
  }
  std::string escaped;
  for (char c : name) {
    if (c == '/') escaped += '\\';
    escaped += c;
  }
  return {"[[" + escaped + "/" + target + "]]", ""};
}

bool BlockMenus::headingHasContent(const std::string& text, std::int64_t level, std::int64_t line,
                                   const std::vector<std::pair<std::int64_t, std::int64_t>>& headings) {
  std::int64_t end = INT64_MAX;
  for (const auto& [otherLine, otherLevel] : headings) {
    if (otherLine > line && otherLevel <= level) {
      end = otherLine;
      break;
    }
  }
  std::int64_t number = 1;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t stop = text.find('\n', start);
    if (stop == std::string::npos) stop = text.size();
    if (number > line && number < end) {
      for (std::size_t i = start; i < stop; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v') return true;
      }
    }
    if (stop == text.size()) break;
    start = stop + 1;
    ++number;
  }
  return false;
}

std::shared_ptr<EditorBridgeController> BlockMenus::shownEditor(const std::string& noteId, const char* kind) const {
  auto editor = editor_.lock();
  if (!editor || !editor->session() || editor->session()->noteId() != noteId) {
    logger().debug(std::string(kind) + " menu ignored: note " + noteId + " is not shown");
    return nullptr;
  }
  return editor;
}

bool BlockMenus::editable() const {
  auto editor = editor_.lock();
  return editor && editor->status().isEditable();
}

void BlockMenus::show(Menu menu) {
  if (popUp) popUp(menu);
}

void BlockMenus::showHeadingMenu(const HeadingMenuRequest& request) {
  auto editor = shownEditor(request.noteId, "heading");
  if (!editor) return;
  const std::string noteText = editor->session()->text();
  const NoteMetadata parsed = NoteParser::metadata(noteText);
  auto found = std::find_if(parsed.headings.begin(), parsed.headings.end(), [&](const HeadingRef& heading) {
    return heading.line == request.line && heading.level == request.level;
  });
  if (found == parsed.headings.end()) {
    logger().debug("heading menu ignored: note " + request.noteId + " line " + std::to_string(request.line) +
                   " level " + std::to_string(request.level) + " is no heading");
    return;
  }
  std::vector<std::string> earlier;
  std::vector<std::pair<std::int64_t, std::int64_t>> outline;
  for (const HeadingRef& heading : parsed.headings) {
    if (heading.line < found->line) earlier.push_back(heading.text);
    outline.emplace_back(heading.line, heading.level);
  }
  const bool trashed = isTrashed && isTrashed(request.noteId);
  const bool hasContent = headingHasContent(noteText, found->level, found->line, outline);
  HeadingLink link =
      trashed ? HeadingLink{std::nullopt, "the note is in the Trash"} : headingLink(parsed.title, found->text, earlier);
  const bool canEdit = editable();
  const std::map<std::string, CommandArgument> block{{"menuId", text(request.menuId)}};

  Menu menu{{}, request.rect};
  menu.items.push_back(item(request.folded ? "Unfold" : "Fold", features.folding && (hasContent || request.folded),
                            EditorCommandName::toggleFold, block));
  menu.items.push_back(item("Fold All Headings", features.folding, EditorCommandName::foldAll));
  menu.items.push_back(item("Unfold All Headings", features.folding, EditorCommandName::unfoldAll));
  menu.items.push_back(separator());
  MenuItem copy = item("Copy Link to Here", link.link.has_value());
  copy.copiesLink = link.link;
  if (!link.link) copy.toolTip = "This heading can't be linked: " + link.reason;
  menu.items.push_back(copy);
  menu.items.push_back(separator());
  MenuItem levels = item("Heading", canEdit);
  for (std::int64_t level = 1; level <= 6; ++level) {
    std::map<std::string, CommandArgument> args = block;
    args["level"] = CommandArgument{level};
    MenuItem entry = item("Heading " + std::to_string(level), canEdit, EditorCommandName::heading, args);
    entry.checked = level == request.level;
    levels.submenu.push_back(entry);
  }
  menu.items.push_back(levels);
  show(std::move(menu));
}

void BlockMenus::showTableMenu(const TableMenuRequest& request) {
  if (!shownEditor(request.noteId, "table")) return;
  const bool on = features.tables && editable();
  auto args = [&](std::initializer_list<std::pair<const std::string, std::string>> extra) {
    std::map<std::string, CommandArgument> out{{"menuId", text(request.menuId)}};
    for (const auto& [key, value] : extra) out[key] = text(value);
    return out;
  };
  using C = EditorCommandName;
  Menu menu{{}, request.rect};
  menu.items = {
      item("Add Row", on, C::tableAddRow, args({})),
      item("Add Row Above", on && request.row > 0, C::tableAddRow, args({{"position", "before"}})),
      item("Add Column", on, C::tableAddColumn, args({})),
      item("Add Column Before", on, C::tableAddColumn, args({{"position", "before"}})),
      item("Delete Row", on, C::tableDeleteRow, args({})),
      item("Delete Column", on, C::tableDeleteColumn, args({})),
      separator(),
      item("Move Row Up", on && request.row > 1, C::tableMoveRow, args({{"direction", "up"}})),
      item("Move Row Down", on && request.row >= 1 && request.row < request.rows - 1, C::tableMoveRow,
           args({{"direction", "down"}})),
      item("Move Column Left", on && request.column > 0, C::tableMoveColumn, args({{"direction", "left"}})),
      item("Move Column Right", on && request.column < request.columns - 1, C::tableMoveColumn,
           args({{"direction", "right"}})),
      separator(),
  };
  MenuItem align = item("Align Column", on);
  const std::pair<const char*, TableAlignment> alignments[] = {
      {"left", TableAlignment::left}, {"center", TableAlignment::center}, {"right", TableAlignment::right}};
  for (const auto& [name, value] : alignments) {
    std::string title(name);
    title[0] = static_cast<char>(title[0] - 32);
    MenuItem entry = item(title, on, C::tableAlignColumn, args({{"alignment", name}}));
    entry.checked = request.alignment == value;
    align.submenu.push_back(entry);
  }
  menu.items.push_back(align);
  MenuItem copy = item("Copy Table As", features.tables);
  for (const auto& [title, format] : {std::pair{"CSV", "csv"}, {"HTML", "html"}, {"Markdown", "markdown"}}) {
    copy.submenu.push_back(item(title, features.tables, C::copyTable, args({{"format", format}})));
  }
  menu.items.push_back(copy);
  show(std::move(menu));
}

void BlockMenus::showCalloutMenu(const CalloutMenuRequest& request) {
  if (!shownEditor(request.noteId, "callout")) return;
  const bool on = editable();
  const std::pair<const char*, CalloutType> types[] = {{"note", CalloutType::note},
                                                       {"tip", CalloutType::tip},
                                                       {"important", CalloutType::important},
                                                       {"warning", CalloutType::warning},
                                                       {"caution", CalloutType::caution}};
  Menu menu{{}, request.rect};
  for (const auto& [name, type] : types) {
    std::string title(name);
    title[0] = static_cast<char>(title[0] - 32);
    MenuItem entry =
        item(title, on, EditorCommandName::setCalloutType, {{"type", text(name)}, {"menuId", text(request.menuId)}});
    entry.checked = request.calloutType == type;
    menu.items.push_back(entry);
  }
  show(std::move(menu));
}

void BlockMenus::copyLinkToCurrentHeading() {
  auto editor = editor_.lock();
  if (!editor || !editor->session() || !editor->status().selection()) {
    if (beep) beep();
    return;
  }
  const std::string noteId = editor->session()->noteId();
  const std::string noteText = editor->session()->text();
  const std::int64_t line = lineNumber(noteText, std::max<std::int64_t>(0, editor->status().selection()->head));
  const NoteMetadata parsed = NoteParser::metadata(noteText);
  auto found = std::find_if(parsed.headings.begin(), parsed.headings.end(),
                            [&](const HeadingRef& heading) { return heading.line == line; });
  if (found == parsed.headings.end()) {
    logger().debug("copy link ignored: the caret of note " + noteId + " is not in a heading");
    if (beep) beep();
    return;
  }
  std::vector<std::string> earlier;
  for (const HeadingRef& heading : parsed.headings) {
    if (heading.line < found->line) earlier.push_back(heading.text);
  }
  HeadingLink link = isTrashed && isTrashed(noteId) ? HeadingLink{std::nullopt, "the note is in the Trash"}
                                                    : headingLink(parsed.title, found->text, earlier);
  if (link.link) {
    if (copyText) copyText(*link.link);
    return;
  }
  logger().debug("copy link ignored: note " + noteId + ": " + link.reason);
  if (beep) beep();
}

void BlockMenus::choose(const MenuItem& chosen) {
  if (!chosen.enabled) return;
  if (chosen.copiesLink) {
    if (copyText) copyText(*chosen.copiesLink);
    return;
  }
  auto editor = editor_.lock();
  if (!editor || !chosen.command) return;
  editor->perform(*chosen.command, chosen.args.empty()
                                       ? std::nullopt
                                       : std::optional<std::map<std::string, CommandArgument>>(chosen.args));
}

}  // namespace ravo::app
