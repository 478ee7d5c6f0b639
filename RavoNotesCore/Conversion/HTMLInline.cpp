// Inline rendering: text, emphasis from tags and CSS, code spans, links,
// pictures and line breaks become one Markdown text per run.
#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "RavoNotesCore/Conversion/internal/Renderer.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::HTMLToMarkdown::internal {

namespace {

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool isCodeSpanName(std::string_view name) {
  return isOneOf(name, {"tt", "code", "kbd", "samp"});
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

const std::string* property(const std::map<std::string, std::string>& properties, const std::string& name) {
  auto found = properties.find(name);
  return found == properties.end() ? nullptr : &found->second;
}

std::string decoration(const std::map<std::string, std::string>& properties) {
  const std::string* line = property(properties, "text-decoration");
  const std::string* lineKind = property(properties, "text-decoration-line");
  return (line ? *line : std::string()) + " " + (lineKind ? *lineKind : std::string());
}

bool isMonospaceElement(const HTMLElement& element) {
  if (element.name == "font" && isMonospaceFamily(element.attribute("face"))) return true;
  auto properties = styleProperties(element);
  return isMonospaceFamily(property(properties, "font-family"));
}

// A "~" at the end of `text` that no odd run of backslashes escapes.
bool endsWithUnescapedTilde(std::string_view text) {
  if (!text.ends_with('~')) return false;
  std::size_t backslashes = 0;
  for (std::size_t k = text.size() - 1; k > 0 && text[k - 1] == '\\'; --k) ++backslashes;
  return backslashes % 2 == 0;
}

bool hasStrikeThroughDescendant(const HTMLElement& element) {
  std::vector<const HTMLElement*> work{&element};
  while (!work.empty()) {
    const HTMLElement* current = work.back();
    work.pop_back();
    for (const HTMLNode& child : current->children) {
      if (!child.isElement()) continue;
      if (isStrikeThrough(*child.element)) return true;
      work.push_back(child.element.get());
    }
  }
  return false;
}

std::string linkText(const HTMLElement& element, const std::string& content, const Renderer& renderer) {
  const std::string* href = element.attribute("href");
  std::string destination = unicode::trimmed(href ? *href : std::string());
  std::string label = unicode::trimmed(collapseWhitespace(plainText(nodesOf(element.children), false)));
  if (destination.empty() || label.empty()) return content;
  std::string lowered = lowerAscii(destination);
  if (lowered.starts_with("javascript:")) return content;
  if (renderer.isGeneric && !webLinkDestination(destination)) return content;
  std::string written = replacedAll(replacedAll(replacedAll(destination, " ", "%20"), "(", "%28"), ")", "%29");
  if (label == destination) {
    return destination.find(' ') != std::string::npos ? "<" + written + ">" : destination;
  }
  if (lowered.starts_with("mailto:") && std::string_view(destination).substr(7) == label) return label;
  return "[" + trimmedHorizontal(replacedAll(content, "\n", " ")) + "](" + written + ")";
}

class InlineElementTask : public InlineTask {
 public:
  InlineElementTask(Renderer& renderer, const HTMLElement& element, InlineContext context)
      : renderer_(renderer), element_(element), context_(context) {}

  RenderStep<std::string> step(std::optional<std::string> received) override {
    if (!received) return look();
    std::string content = std::move(*received);
    if (!markers_) return RenderStep<std::string>::finish(linkText(element_, content, renderer_));
    if (isBlockElementName(element_.name) && !content.ends_with('\n')) content.push_back('\n');
    for (auto marker = markers_->rbegin(); marker != markers_->rend(); ++marker) {
      content = wrapMarker(content, *marker);
    }
    return RenderStep<std::string>::finish(std::move(content));
  }

 private:
  RenderStep<std::string> look();
  RenderStep<std::string> codeSpanOfChildren() const {
    return RenderStep<std::string>::finish(codeSpan(plainText(nodesOf(element_.children), false)));
  }

  Renderer& renderer_;
  const HTMLElement& element_;
  InlineContext context_;
  std::optional<std::vector<std::string>> markers_;
};

class InlineNodesTask : public InlineTask {
 public:
  InlineNodesTask(Renderer& renderer, Nodes nodes, InlineContext context)
      : renderer_(renderer), nodes_(std::move(nodes)), context_(context) {}

  RenderStep<std::string> step(std::optional<std::string> received) override {
    while (true) {
      switch (phase_) {
        case Phase::next: {
          if (index_ == nodes_.size()) {
            std::string out;
            for (const Piece& piece : pieces_) out += piece.text;
            return RenderStep<std::string>::finish(std::move(out));
          }
          phase_ = Phase::piece;
          const HTMLNode& node = *nodes_[index_];
          if (node.isElement()) return pushElement(*node.element, context_);
          received = escapeText(collapseWhitespace(node.text));
          break;
        }
        case Phase::piece:
          if (auto push = piece(std::move(*received))) return std::move(*push);
          break;
        case Phase::plainCheck:
          // The current element again, without underline.
          if (!received->starts_with('~')) {
            append(std::move(*received));
          } else if (previousIsElement()) {
            phase_ = Phase::plainPrevious;
            return pushElement(*pieces_.back().node->element, suppressed());
          } else {
            append(std::move(carried_));
          }
          break;
        case Phase::plainPrevious:
          pieces_.back().text = std::move(*received);
          append(std::move(carried_));
          break;
      }
    }
  }

 private:
  enum class Phase { plainCheck, plainPrevious, next, piece };
  struct Piece {
    const HTMLNode* node;
    std::string text;
  };

  RenderStep<std::string> pushElement(const HTMLElement& element, InlineContext context) {
    return RenderStep<std::string>::pushing(std::make_unique<InlineElementTask>(renderer_, element, context));
  }

  InlineContext suppressed() const {
    InlineContext context = context_;
    context.underline = true;
    return context;
  }

  bool previousIsElement() const { return !pieces_.empty() && pieces_.back().node->isElement(); }

  void append(std::string text) {
    pieces_.push_back(Piece{nodes_[index_], std::move(text)});
    ++index_;
    phase_ = Phase::next;
  }

  // Places the current node's text; where an underline "~" would touch
  // another tilde, one side is rendered again without underline.
  std::optional<RenderStep<std::string>> piece(std::string text) {
    if (pieces_.empty() || !endsWithUnescapedTilde(pieces_.back().text) || !text.starts_with('~')) {
      append(std::move(text));
      return std::nullopt;
    }
    std::string& previous = pieces_.back().text;
    if (previous.ends_with("~~") && text.starts_with("~~") && !text.starts_with("~~~") &&
        !endsWithUnescapedTilde(std::string_view(previous).substr(0, previous.size() - 2))) {
      previous.resize(previous.size() - 2);
      append(text.substr(2));
      return std::nullopt;
    }
    // Under suppressed underline a second rendering would give the same
    // texts again, so the contact stays as it is.
    if (context_.underline) {
      append(std::move(text));
      return std::nullopt;
    }
    const HTMLNode& node = *nodes_[index_];
    carried_ = std::move(text);
    if (node.isElement()) {
      phase_ = Phase::plainCheck;
      return pushElement(*node.element, suppressed());
    }
    if (previousIsElement()) {
      phase_ = Phase::plainPrevious;
      return pushElement(*pieces_.back().node->element, suppressed());
    }
    append(std::move(carried_));
    return std::nullopt;
  }

  Renderer& renderer_;
  Nodes nodes_;
  InlineContext context_;
  std::size_t index_ = 0;
  std::vector<Piece> pieces_;
  Phase phase_ = Phase::next;
  std::string carried_;  // the first rendering, kept while the other side is rendered again
};

RenderStep<std::string> InlineElementTask::look() {
  const std::string& name = element_.name;
  if (name == "br") return RenderStep<std::string>::finish("\n");
  if (name == "img") return RenderStep<std::string>::finish(renderer_.renderImage(element_));
  if (name == "input") return RenderStep<std::string>::finish({});
  if (isCodeSpanName(name)) return codeSpanOfChildren();
  if (element_.children.empty()) {
    // What the children would give: nothing, and a line break after a block
    // that is not a code span. Flattened pages hold many such elements.
    bool endsLine = isBlockElementName(name) && !isMonospaceElement(element_);
    return RenderStep<std::string>::finish(endsLine ? "\n" : "");
  }
  if (name == "a") {
    return RenderStep<std::string>::pushing(
        std::make_unique<InlineNodesTask>(renderer_, nodesOf(element_.children), context_));
  }
  if (isMonospaceElement(element_)) return codeSpanOfChildren();

  auto properties = styleProperties(element_);
  InlineContext context = context_;
  std::vector<std::string> markers;
  const std::string* weight = property(properties, "font-weight");
  if (!context.bold) {
    bool bold = name == "b" || name == "strong";
    if (!bold && weight) {
      if (*weight == "bold" || *weight == "bolder") {
        bold = true;
      } else if (!weight->empty() &&
                 std::all_of(weight->begin(), weight->end(), [](char c) { return c >= '0' && c <= '9'; })) {
        bold = weight->size() > 4 || std::atoi(weight->c_str()) >= 600;
      }
    }
    if (bold) {
      markers.push_back("**");
      context.bold = true;
    }
  }
  if (!context.italic) {
    const std::string* style = property(properties, "font-style");
    if (isOneOf(name, {"i", "em", "cite", "var"}) || (style && *style == "italic")) {
      markers.push_back("*");
      context.italic = true;
    }
  }
  if (renderer_.isGeneric && !context.highlight && name == "mark") {
    markers.push_back("==");
    context.highlight = true;
  }
  if (!context.strike) {
    if (isStrikeThrough(element_)) {
      markers.push_back("~~");
      context.strike = true;
    } else if (!context.underline &&
               (name == "u" || name == "ins" || decoration(properties).find("underline") != std::string::npos)) {
      if (!hasStrikeThroughDescendant(element_)) {
        markers.push_back("~");
        context.underline = true;
      }
    }
  }
  markers_ = std::move(markers);
  return RenderStep<std::string>::pushing(
      std::make_unique<InlineNodesTask>(renderer_, nodesOf(element_.children), context));
}

template <typename Output>
Output runTasks(std::unique_ptr<Task<Output>> root) {
  std::vector<std::unique_ptr<Task<Output>>> stack;
  stack.push_back(std::move(root));
  std::optional<Output> received;
  while (true) {
    RenderStep<Output> next = stack.back()->step(std::move(received));
    received.reset();
    if (next.push) {
      stack.push_back(std::move(next.push));
      continue;
    }
    stack.pop_back();
    if (stack.empty()) return std::move(next.output);
    received = std::move(next.output);
  }
}

}  // namespace

std::vector<Line> Renderer::runBlocks(std::unique_ptr<BlockTask> root) {
  return runTasks(std::move(root));
}

std::string Renderer::runInline(std::unique_ptr<InlineTask> root) {
  return runTasks(std::move(root));
}

std::string Renderer::inlineText(const Nodes& nodes, InlineContext context) {
  return runInline(std::make_unique<InlineNodesTask>(*this, nodes, context));
}

Nodes nodesOf(const std::vector<HTMLNode>& children) {
  Nodes out;
  out.reserve(children.size());
  for (const HTMLNode& child : children) out.push_back(&child);
  return out;
}

bool isBlockElementName(std::string_view name) {
  static const std::unordered_set<std::string_view> names{
      "div",   "p",          "h1",    "h2",  "h3",     "h4",      "h5",      "h6",         "ul",     "ol",     "li",
      "table", "blockquote", "hr",    "pre", "object", "section", "article", "header",     "footer", "body",   "html",
      "main",  "nav",        "aside", "dl",  "dt",     "dd",      "figure",  "figcaption", "center", "address"};
  return names.contains(name);
}
std::string plainText(const Nodes& nodes, bool keepsWhitespace) {
  // The root frame reads `nodes`; every other frame its element's children.
  struct Open {
    const HTMLElement* element;
    std::size_t index;
    std::string out;
  };
  std::vector<Open> stack;
  stack.push_back(Open{nullptr, 0, {}});
  while (true) {
    Open& top = stack.back();
    const std::size_t count = top.element ? top.element->children.size() : nodes.size();
    if (top.index == count) {
      if (stack.size() == 1) return std::move(top.out);
      Open finished = std::move(top);
      stack.pop_back();
      std::string& out = stack.back().out;
      out += finished.out;
      if (isBlockElementName(finished.element->name) && !out.ends_with('\n')) out.push_back('\n');
      continue;
    }
    const HTMLNode& node = top.element ? top.element->children[top.index] : *nodes[top.index];
    ++top.index;
    if (!node.isElement()) {
      top.out += keepsWhitespace ? node.text : collapseWhitespace(node.text);
    } else if (node.element->name == "br") {
      top.out.push_back('\n');
    } else if (node.element->name != "img") {
      stack.push_back(Open{node.element.get(), 0, {}});
    }
  }
}

std::map<std::string, std::string> styleProperties(const HTMLElement& element) {
  std::map<std::string, std::string> out;
  const std::string* style = element.attribute("style");
  if (style == nullptr) return out;
  for (std::string_view declaration : split(*style, ';')) {
    if (declaration.empty()) continue;
    std::size_t colon = declaration.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 == declaration.size()) continue;
    std::string name = unicode::lowercased(trimmedHorizontal(declaration.substr(0, colon)));
    std::string value = unicode::lowercased(trimmedHorizontal(declaration.substr(colon + 1)));
    out[std::move(name)] = std::move(value);
  }
  return out;
}

bool isMonospaceFamily(const std::string* family) {
  if (family == nullptr) return false;
  std::string lowered = unicode::lowercased(*family);
  for (std::string_view font : {"courier", "menlo", "monaco", "monospace", "sf mono", "consolas", "andale mono"}) {
    if (lowered.find(font) != std::string::npos) return true;
  }
  return false;
}

bool isStrikeThrough(const HTMLElement& element) {
  if (isOneOf(element.name, {"strike", "s", "del"})) return true;
  return decoration(styleProperties(element)).find("line-through") != std::string::npos;
}

bool isAllMonospace(const Nodes& nodes) {
  bool answer = false;
  std::vector<const HTMLNode*> work(nodes.rbegin(), nodes.rend());
  while (!work.empty()) {
    const HTMLNode& node = *work.back();
    work.pop_back();
    if (!node.isElement()) {
      if (!unicode::trimmed(node.text).empty()) return false;
      continue;
    }
    const HTMLElement& element = *node.element;
    if (isOneOf(element.name, {"tt", "code", "kbd", "samp", "pre"}) || isMonospaceElement(element)) {
      answer = true;
      continue;
    }
    if (element.name == "img") return false;
    if (element.name == "br") continue;
    for (auto child = element.children.rbegin(); child != element.children.rend(); ++child) work.push_back(&*child);
  }
  return answer;
}

std::optional<bool> checkboxState(const HTMLElement& item) {
  std::vector<const HTMLElement*> work{&item};
  while (!work.empty()) {
    const HTMLElement* current = work.back();
    work.pop_back();
    for (auto child = current->children.rbegin(); child != current->children.rend(); ++child) {
      if (!child->isElement()) continue;
      const HTMLElement& element = *child->element;
      if (element.name == "ul" || element.name == "ol") continue;
      work.push_back(&element);
    }
    if (current != &item && current->name == "input") {
      const std::string* type = current->attribute("type");
      if (type && lowerAscii(*type) == "checkbox") return current->attribute("checked") != nullptr;
    }
  }
  return std::nullopt;
}

}  // namespace ravo::HTMLToMarkdown::internal
