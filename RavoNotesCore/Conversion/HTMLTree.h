#pragma once
// The forgiving HTML reader of the converter: a tokenizer and tree builder
// that never fails, knows a handful of implied-end rules, drops scripts,
// styles, templates and the document head, and caps the depth of the tree.
//
// It is not a conforming HTML parser. What it does not recognise becomes text
// or is skipped. At most `maxNesting` elements are open at once below the
// root; an element met while that many are open stays in the tree but is
// never opened, so what follows it goes to its parent (the tree is
// "flattened"). No walk over a tree recurses, and destroying one does not
// either, so input nested any number of levels deep is safe.
//
// Trees are plain values owned by their root; nothing here is shared between
// threads, and parsing keeps no state between calls.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

class HTMLElement;

// One child of an element: a text (character references decoded, UTF-8
// repaired) or an element.
struct HTMLNode {
  std::string text;                      // the text of a text node
  std::unique_ptr<HTMLElement> element;  // set for an element node

  [[nodiscard]] bool isElement() const { return element != nullptr; }
};

class HTMLElement {
 public:
  explicit HTMLElement(std::string name) : name(std::move(name)) {}
  // Tears the subtree down with a work list, never recursively.
  ~HTMLElement();
  HTMLElement(const HTMLElement&) = delete;
  HTMLElement& operator=(const HTMLElement&) = delete;

  // The value of an attribute, or nullptr when the element has none of that name.
  [[nodiscard]] const std::string* attribute(std::string_view attributeName) const;
  // The "class" attribute split at spaces and tabs, each piece lower-cased
  // (full Unicode lower-casing); empty when there is no such attribute.
  [[nodiscard]] std::set<std::string> classes() const;

  std::string name;  // ASCII lower case; "#root" for the root
  std::map<std::string, std::string, std::less<>> attributes;
  std::vector<HTMLNode> children;
};

namespace HTMLToMarkdown {

// The most elements that may be open at once below the root.
inline constexpr int maxNesting = 128;

struct ParsedTree {
  std::unique_ptr<HTMLElement> root;
  bool flattened = false;  // some element was met with maxNesting elements open
  // A comment, declaration, processing instruction or raw-text element
  // (script, style, head, title, template) was never closed, so everything
  // from its start on is missing from the tree.
  bool truncated = false;
};

// Reads `html` (UTF-8; invalid sequences become U+FFFD in texts and
// attribute values). Never fails.
[[nodiscard]] ParsedTree parseTree(std::string_view html);

// `text` with character references replaced: decimal and hexadecimal
// references to Unicode scalars, and a fixed table of 55 names (case
// matters). A reference that does not read is copied as written.
[[nodiscard]] std::string decodeEntities(std::string_view text);

}  // namespace HTMLToMarkdown

}  // namespace ravo
