// Block rendering: paragraphs, headings, lists with nesting and check boxes,
// quotes, code blocks, rules and pipe tables, each a task on the block stack.
#include <algorithm>
#include <charconv>

#include "RavoNotesCore/Conversion/internal/Renderer.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::HTMLToMarkdown::internal {

namespace {

constexpr std::int64_t maxListNumber = 999'999'999;

using Lines = std::vector<Line>;
using Step = RenderStep<Lines>;

Line makeLine(std::string text, Kind kind) {
  return Line{std::move(text), kind, false, {}};
}
Line emptyLine() {
  return makeLine({}, Kind::empty);
}

std::string withoutOneTrailingNewline(std::string text) {
  if (text.ends_with('\n')) text.pop_back();
  return text;
}

bool hasContent(const Nodes& run) {
  return std::any_of(run.begin(), run.end(), [](const HTMLNode* node) {
    return node->isElement() || node->text.find_first_not_of(" \t\n\r") != std::string::npos;
  });
}

std::string replacedNoBreakSpaces(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
      out.push_back(' ');
      ++i;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

bool isLanguageCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '#' ||
         c == '-' || c == '_' || c == '.';
}

std::optional<std::string> languageOf(const std::set<std::string>& classes) {
  for (const std::string& name : classes) {
    for (std::string_view prefix : {"language-", "lang-"}) {
      if (!name.starts_with(prefix)) continue;
      std::string_view rest = std::string_view(name).substr(prefix.size());
      if (!rest.empty() && std::all_of(rest.begin(), rest.end(), isLanguageCharacter)) return std::string(rest);
    }
  }
  return std::nullopt;
}

std::string codeLanguage(const HTMLElement& pre) {
  if (auto language = languageOf(pre.classes())) return *language;
  for (const HTMLNode& child : pre.children) {
    if (!child.isElement() || child.element->name != "code") continue;
    if (auto language = languageOf(child.element->classes())) return *language;
  }
  return {};
}

std::int64_t startNumber(const HTMLElement& list) {
  const std::string* start = list.attribute("start");
  if (start == nullptr || start->empty()) return 1;
  std::string_view text = *start;
  if (text.starts_with('+')) text.remove_prefix(1);
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) return 1;
  return std::min(value, maxListNumber);
}

class BlocksTask : public BlockTask {
 public:
  BlocksTask(Renderer& renderer, Nodes nodes, bool fences)
      : renderer_(renderer), nodes_(std::move(nodes)), fences_(fences) {}
  Step step(std::optional<Lines> received) override;

 private:
  void flushRun();
  Lines linesFromRun() const;

  Renderer& renderer_;
  Nodes nodes_;
  bool fences_;
  std::size_t index_ = 0;
  Nodes run_;
  Lines lines_;
};

class ListTask : public BlockTask {
 public:
  ListTask(Renderer& renderer, const HTMLElement& list, std::int64_t depth)
      : renderer_(renderer),
        children_(nodesOf(list.children)),
        depth_(depth),
        checklist_(list.classes().contains("checklist") || list.classes().contains("apple-checklist")),
        ordered_(list.name == "ol"),
        number_(startNumber(list)) {}
  Step step(std::optional<Lines> received) override;

 private:
  std::string markerFor(const HTMLElement& item);

  Renderer& renderer_;
  Nodes children_;
  std::int64_t depth_;
  bool checklist_;
  bool ordered_;
  std::int64_t number_;
  std::size_t index_ = 0;
  Lines lines_;
};

class ItemTask : public BlockTask {
 public:
  // An "li" element: its own content and its nested lists apart.
  ItemTask(Renderer& renderer, const HTMLElement& item, std::int64_t depth, std::string marker)
      : renderer_(renderer), depth_(depth), marker_(std::move(marker)) {
    for (const HTMLNode& child : item.children) {
      if (item.name == "li" && child.isElement() && (child.element->name == "ul" || child.element->name == "ol")) {
        nested_.push_back(child.element.get());
      } else if (item.name == "li") {
        own_.push_back(&child);
      }
    }
  }
  // Content placed directly in a list: one node as the item's whole content.
  ItemTask(Renderer& renderer, const HTMLNode& content, std::int64_t depth, std::string marker)
      : renderer_(renderer), own_{&content}, depth_(depth), marker_(std::move(marker)) {}

  Step step(std::optional<Lines> received) override;

 private:
  Renderer& renderer_;
  Nodes own_;
  std::vector<const HTMLElement*> nested_;
  std::int64_t depth_;
  std::string marker_;
  bool started_ = false;
  Lines lines_;
  std::size_t nestedIndex_ = 0;
};

class TableTask : public BlockTask {
 public:
  TableTask(Renderer& renderer, const HTMLElement& table);
  Step step(std::optional<Lines> received) override;

 private:
  Lines tableLines() const;

  Renderer& renderer_;
  std::vector<std::vector<const HTMLElement*>> rows_;
  std::vector<std::vector<std::string>> texts_;
  std::vector<std::string> cells_;
  std::size_t rowIndex_ = 0;
  std::size_t cellIndex_ = 0;
};

class ElementBlockTask : public BlockTask {
 public:
  ElementBlockTask(Renderer& renderer, const HTMLElement& element, bool fences)
      : renderer_(renderer), element_(element), fences_(fences) {}
  Step step(std::optional<Lines> received) override;

 private:
  Step first();
  Lines preformatted() const;

  Renderer& renderer_;
  const HTMLElement& element_;
  bool fences_;
};

Step BlocksTask::step(std::optional<Lines> received) {
  if (received)
    lines_.insert(lines_.end(), std::make_move_iterator(received->begin()), std::make_move_iterator(received->end()));
  while (index_ < nodes_.size()) {
    const HTMLNode* node = nodes_[index_++];
    if (node->isElement() && isBlockElementName(node->element->name)) {
      flushRun();
      return Step::pushing(std::make_unique<ElementBlockTask>(renderer_, *node->element, fences_));
    }
    run_.push_back(node);
  }
  flushRun();
  return Step::finish(std::move(lines_));
}

void BlocksTask::flushRun() {
  if (hasContent(run_)) {
    Lines lines = linesFromRun();
    lines_.insert(lines_.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
  }
  run_.clear();
}

Lines BlocksTask::linesFromRun() const {
  Lines out;
  if (fences_ && isAllMonospace(run_)) {
    std::string text = withoutOneTrailingNewline(plainText(run_, false));
    for (std::string_view piece : splitLines(text)) out.push_back(makeLine(replacedNoBreakSpaces(piece), Kind::code));
    return out;
  }
  std::string text = withoutOneTrailingNewline(renderer_.inlineText(run_, InlineContext{}));
  for (std::string_view piece : splitLines(text)) {
    std::string line = escapeLineStart(tidySpaces(piece));
    out.push_back(line.empty() ? emptyLine() : makeLine(std::move(line), Kind::text));
  }
  return out;
}

Step ElementBlockTask::first() {
  const std::string& name = element_.name;
  if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
    InlineContext bold;
    bold.bold = true;
    std::string text = renderer_.inlineText(nodesOf(element_.children), bold);
    std::vector<std::string> pieces;
    for (std::string_view piece : splitLines(text)) {
      if (!piece.empty()) pieces.emplace_back(piece);
    }
    std::string heading = tidySpaces(joined(pieces, " "));
    if (heading.empty()) return Step::finish({emptyLine()});
    return Step::finish({makeLine(std::string(name[1] - '0', '#') + " " + heading, Kind::heading)});
  }
  if (name == "li") return Step::pushing(std::make_unique<ItemTask>(renderer_, element_, 0, "- "));
  // Every other block without children gives no lines (a flattened page
  // holds many of them).
  if (element_.children.empty() && name != "hr") return Step::finish({});
  if (name == "ul" || name == "ol") return Step::pushing(std::make_unique<ListTask>(renderer_, element_, 0));
  if (name == "table") return Step::pushing(std::make_unique<TableTask>(renderer_, element_));
  if (name == "blockquote") {
    return Step::pushing(std::make_unique<BlocksTask>(renderer_, nodesOf(element_.children), false));
  }
  if (name == "hr") return Step::finish({makeLine("---", Kind::rule)});
  if (name == "pre") return Step::finish(preformatted());
  return Step::pushing(std::make_unique<BlocksTask>(renderer_, nodesOf(element_.children), fences_));
}

Lines ElementBlockTask::preformatted() const {
  std::string text = plainText(nodesOf(element_.children), true);
  std::vector<std::string_view> pieces = splitLines(text);
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  Lines out;
  for (std::string_view piece : pieces) out.push_back(makeLine(std::string(piece), fences_ ? Kind::code : Kind::text));
  if (renderer_.isGeneric && fences_ && !out.empty()) {
    out.front().opensFence = true;
    out.front().info = codeLanguage(element_);
  }
  return out;
}

Step ElementBlockTask::step(std::optional<Lines> received) {
  if (!received) return first();
  Lines lines = std::move(*received);
  if (element_.name == "blockquote") {
    if (renderer_.isGeneric) {
      while (!lines.empty() && lines.back().kind == Kind::empty) lines.pop_back();
    }
    for (Line& line : lines) {
      line = makeLine(line.kind == Kind::empty ? ">" : "> " + line.text, Kind::quote);
    }
  } else if (element_.name == "p") {
    if (renderer_.isGeneric && !lines.empty() && lines.back().kind != Kind::empty) lines.push_back(emptyLine());
  }
  return Step::finish(std::move(lines));
}

std::string ListTask::markerFor(const HTMLElement& item) {
  std::optional<bool> checkbox = checkboxState(item);
  if (checklist_ || checkbox) {
    bool checked = item.classes().contains("checked") || checkbox.value_or(false);
    return checked ? "- [x] " : "- [ ] ";
  }
  if (ordered_) {
    std::string marker = std::to_string(number_) + ". ";
    number_ = std::min(number_ + 1, maxListNumber);
    return marker;
  }
  return "- ";
}

Step ListTask::step(std::optional<Lines> received) {
  if (received)
    lines_.insert(lines_.end(), std::make_move_iterator(received->begin()), std::make_move_iterator(received->end()));
  while (index_ < children_.size()) {
    const HTMLNode& child = *children_[index_++];
    if (child.isElement()) {
      const HTMLElement& element = *child.element;
      if (element.name == "ul" || element.name == "ol") {
        return Step::pushing(std::make_unique<ListTask>(renderer_, element, depth_ + 1));
      }
      std::string marker = markerFor(element);
      if (element.name == "li") return Step::pushing(std::make_unique<ItemTask>(renderer_, element, depth_, marker));
      return Step::pushing(std::make_unique<ItemTask>(renderer_, child, depth_, marker));
    }
    if (!unicode::trimmed(child.text).empty()) {
      return Step::pushing(std::make_unique<ItemTask>(renderer_, child, depth_, "- "));
    }
  }
  return Step::finish(std::move(lines_));
}

Step ItemTask::step(std::optional<Lines> received) {
  if (!started_) {
    started_ = true;
    return Step::pushing(std::make_unique<BlocksTask>(renderer_, own_, false));
  }
  if (nestedIndex_ == 0) {
    std::string indent(static_cast<std::size_t>(depth_), '\t');
    bool firstLine = true;
    for (const Line& line : *received) {
      if (line.kind == Kind::empty) continue;
      if (firstLine) {
        firstLine = false;
        std::string text = indent + marker_ + line.text;
        while (text.ends_with(' ')) text.pop_back();
        lines_.push_back(makeLine(std::move(text), Kind::list));
      } else {
        lines_.push_back(makeLine(indent + "\t" + line.text, Kind::list));
      }
    }
    if (firstLine) {
      std::string text = indent + marker_;
      while (text.ends_with(' ')) text.pop_back();
      lines_.push_back(makeLine(std::move(text), Kind::list));
    }
  } else {
    lines_.insert(lines_.end(), std::make_move_iterator(received->begin()), std::make_move_iterator(received->end()));
  }
  if (nestedIndex_ < nested_.size()) {
    return Step::pushing(std::make_unique<ListTask>(renderer_, *nested_[nestedIndex_++], depth_ + 1));
  }
  return Step::finish(std::move(lines_));
}

TableTask::TableTask(Renderer& renderer, const HTMLElement& table) : renderer_(renderer) {
  std::vector<const HTMLElement*> work;
  for (auto child = table.children.rbegin(); child != table.children.rend(); ++child) {
    if (child->isElement()) work.push_back(child->element.get());
  }
  while (!work.empty()) {
    const HTMLElement* element = work.back();
    work.pop_back();
    if (element->name == "tr") {
      std::vector<const HTMLElement*> row;
      for (const HTMLNode& cell : element->children) {
        if (cell.isElement() && (cell.element->name == "td" || cell.element->name == "th")) {
          row.push_back(cell.element.get());
        }
      }
      rows_.push_back(std::move(row));
      continue;
    }
    if (element->name == "table") continue;
    for (auto child = element->children.rbegin(); child != element->children.rend(); ++child) {
      if (child->isElement()) work.push_back(child->element.get());
    }
  }
}

Step TableTask::step(std::optional<Lines> received) {
  if (received) {
    std::vector<std::string> texts;
    for (const Line& line : *received) {
      if (line.kind != Kind::empty) texts.push_back(line.text);
    }
    std::string cell = joined(texts, " ");
    std::string escaped;
    for (char c : cell) {
      if (c == '|') escaped.push_back('\\');
      escaped.push_back(c);
    }
    cells_.push_back(std::move(escaped));
  }
  while (rowIndex_ < rows_.size()) {
    if (cellIndex_ < rows_[rowIndex_].size()) {
      const HTMLElement& cell = *rows_[rowIndex_][cellIndex_++];
      return Step::pushing(std::make_unique<BlocksTask>(renderer_, nodesOf(cell.children), false));
    }
    texts_.push_back(std::move(cells_));
    cells_.clear();
    ++rowIndex_;
    cellIndex_ = 0;
  }
  return Step::finish(tableLines());
}

Lines TableTask::tableLines() const {
  std::size_t columns = 0;
  for (const auto& row : texts_) columns = std::max(columns, row.size());
  if (columns == 0) return {};
  Lines out;
  for (std::size_t k = 0; k < texts_.size(); ++k) {
    out.push_back(makeLine(markdownTableRow(texts_[k], columns), Kind::table));
    if (k == 0) {
      std::string separator = "|";
      for (std::size_t c = 0; c < columns; ++c) separator += " --- |";
      out.push_back(makeLine(std::move(separator), Kind::table));
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<BlockTask> makeBlocksTask(Renderer& renderer, Nodes nodes, bool fences) {
  return std::make_unique<BlocksTask>(renderer, std::move(nodes), fences);
}

}  // namespace ravo::HTMLToMarkdown::internal

namespace ravo::HTMLToMarkdown {

std::string markdownTableRow(const std::vector<std::string>& cells, std::size_t columns) {
  std::vector<std::string> padded = cells;
  if (padded.size() < columns) padded.resize(columns);
  return "| " + joined(padded, " | ") + " |";
}

}  // namespace ravo::HTMLToMarkdown
