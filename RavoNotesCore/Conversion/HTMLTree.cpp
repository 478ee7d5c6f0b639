#include "RavoNotesCore/Conversion/HTMLTree.h"

#include <array>
#include <cstring>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

HTMLElement::~HTMLElement() {
  // Children that own children are moved onto a work list and emptied there,
  // so releasing a deep tree never recurses.
  std::vector<std::unique_ptr<HTMLElement>> work;
  auto take = [&work](std::vector<HTMLNode>& nodes) {
    for (HTMLNode& node : nodes) {
      if (node.element) work.push_back(std::move(node.element));
    }
    nodes.clear();
  };
  take(children);
  while (!work.empty()) {
    std::unique_ptr<HTMLElement> element = std::move(work.back());
    work.pop_back();
    take(element->children);
  }
}

const std::string* HTMLElement::attribute(std::string_view attributeName) const {
  auto found = attributes.find(attributeName);
  return found == attributes.end() ? nullptr : &found->second;
}

std::set<std::string> HTMLElement::classes() const {
  std::set<std::string> out;
  const std::string* value = attribute("class");
  if (value == nullptr) return out;
  std::size_t i = 0;
  while (i < value->size()) {
    std::size_t end = value->find_first_of(" \t", i);
    if (end == std::string::npos) end = value->size();
    if (end > i) out.insert(unicode::lowercased(std::string_view(*value).substr(i, end - i)));
    i = end + 1;
  }
  return out;
}

namespace HTMLToMarkdown {

namespace {

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isNameByte(char c) {
  return isAsciiLetter(c) || isAsciiDigit(c) || c == ':' || c == '-';
}
bool isSpaceByte(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
char lowerByte(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = lowerByte(c);
  return out;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerByte(a[i]) != lowerByte(b[i])) return false;
  }
  return true;
}

std::string repairedUtf8(std::string_view bytes) {
  if (unicode::isValidUtf8(bytes)) return std::string(bytes);
  return unicode::fromScalars(unicode::scalars(bytes));
}

bool isRawTextName(std::string_view name) {
  static const std::unordered_set<std::string_view> names{"script", "style", "head", "title", "template"};
  return names.contains(name);
}

bool isVoidName(std::string_view name) {
  static const std::unordered_set<std::string_view> names{"br",  "img",  "hr",   "input",  "meta",  "link", "wbr",
                                                          "col", "area", "base", "source", "embed", "param"};
  return names.contains(name);
}

struct StartTag {
  std::string name;
  std::map<std::string, std::string, std::less<>> attributes;
  bool selfClosing = false;
  std::size_t end = 0;  // the position after the tag
};

// The implied-end rule of a new element: which open elements it closes and
// which ones stop the search.
struct ImpliedEnd {
  std::span<const std::string_view> closes;
  std::span<const std::string_view> stops;
};

std::optional<ImpliedEnd> impliedEnd(std::string_view name) {
  static constexpr std::string_view p[] = {"p"};
  static constexpr std::string_view pStops[] = {"div", "li", "td", "th", "blockquote"};
  static constexpr std::string_view li[] = {"li"};
  static constexpr std::string_view liStops[] = {"ul", "ol"};
  static constexpr std::string_view tr[] = {"tr"};
  static constexpr std::string_view trStops[] = {"table"};
  static constexpr std::string_view cell[] = {"td", "th"};
  static constexpr std::string_view cellStops[] = {"tr", "table"};
  if (name == "p") return ImpliedEnd{p, pStops};
  if (name == "li") return ImpliedEnd{li, liStops};
  if (name == "tr") return ImpliedEnd{tr, trStops};
  if (name == "td" || name == "th") return ImpliedEnd{cell, cellStops};
  return std::nullopt;
}

bool isIn(std::string_view name, std::span<const std::string_view> names) {
  for (std::string_view candidate : names) {
    if (name == candidate) return true;
  }
  return false;
}

class TreeBuilder {
 public:
  explicit TreeBuilder(std::string_view html) : html_(html) {
    tree_.root = std::make_unique<HTMLElement>("#root");
    open_.push_back(tree_.root.get());
  }

  ParsedTree run() {
    const std::size_t n = html_.size();
    while (i_ < n) {
      if (html_[i_] != '<') {
        ++i_;
        continue;
      }
      if (n - i_ >= 4 && html_.compare(i_, 4, "<!--") == 0) {
        flushText();
        std::size_t close = html_.find("-->", i_ + 4);
        if (close == std::string_view::npos) return stop();
        moveTo(close + 3);
        continue;
      }
      if (i_ + 1 == n) {
        ++i_;
        continue;
      }
      const char next = html_[i_ + 1];
      if (next == '!' || next == '?') {
        flushText();
        std::size_t close = html_.find('>', i_ + 2);
        if (close == std::string_view::npos) return stop();
        moveTo(close + 1);
        continue;
      }
      if (next == '/') {
        if (!endTag()) ++i_;
        continue;
      }
      if (isAsciiLetter(next)) {
        if (!startTag()) return stop();
        continue;
      }
      ++i_;
    }
    flushText();
    return std::move(tree_);
  }

 private:
  ParsedTree stop() {
    tree_.truncated = true;
    return std::move(tree_);
  }

  void moveTo(std::size_t position) {
    i_ = position;
    t_ = position;
  }

  void flushText() {
    if (t_ >= i_) return;
    std::string text = decodeEntities(repairedUtf8(html_.substr(t_, i_ - t_)));
    insertionParent()->children.push_back(HTMLNode{std::move(text), nullptr});
    t_ = i_;
  }

  // False when "</" does not start an end tag, so the "<" is text.
  bool endTag() {
    const std::size_t n = html_.size();
    std::size_t nameStart = i_ + 2;
    std::size_t nameEnd = nameStart;
    while (nameEnd < n && isNameByte(html_[nameEnd])) ++nameEnd;
    if (nameEnd == nameStart) return false;
    flushText();
    std::string name = lowerAscii(html_.substr(nameStart, nameEnd - nameStart));
    std::size_t close = html_.find('>', nameEnd);
    moveTo(close == std::string_view::npos ? n : close + 1);
    closeElement(name);
    return true;
  }

  void closeElement(std::string_view name) {
    for (std::size_t k = open_.size(); k-- > 1;) {
      if (open_[k]->name == name) {
        open_.resize(k);
        return;
      }
    }
  }

  StartTag readStartTag() {
    const std::size_t n = html_.size();
    StartTag tag;
    std::size_t p = i_ + 1;
    std::size_t nameStart = p;
    while (p < n && isNameByte(html_[p])) ++p;
    tag.name = lowerAscii(html_.substr(nameStart, p - nameStart));
    auto skipSpace = [&] {
      while (p < n && isSpaceByte(html_[p])) ++p;
    };
    while (true) {
      skipSpace();
      if (p >= n) break;
      if (html_[p] == '/') {
        tag.selfClosing = true;
        ++p;
        continue;
      }
      if (html_[p] == '>') {
        ++p;
        break;
      }
      std::size_t attrStart = p;
      while (p < n && !isSpaceByte(html_[p]) && html_[p] != '/' && html_[p] != '=' && html_[p] != '>') ++p;
      std::string attrName = lowerAscii(html_.substr(attrStart, p - attrStart));
      std::string value;
      if (p < n) {
        skipSpace();
        if (p < n && html_[p] == '=') {
          ++p;
          skipSpace();
          if (p < n && (html_[p] == '"' || html_[p] == '\'')) {
            char quote = html_[p];
            std::size_t valueStart = p + 1;
            std::size_t close = html_.find(quote, valueStart);
            if (close == std::string_view::npos) close = n;
            value = html_.substr(valueStart, close - valueStart);
            p = close == n ? n : close + 1;
          } else {
            std::size_t valueStart = p;
            while (p < n && !isSpaceByte(html_[p]) && html_[p] != '>') ++p;
            value = html_.substr(valueStart, p - valueStart);
          }
        }
      }
      if (!attrName.empty() && !tag.attributes.contains(attrName)) {
        tag.attributes.emplace(std::move(attrName), decodeEntities(repairedUtf8(value)));
      }
    }
    tag.end = p;
    return tag;
  }

  // False when a raw-text element is never closed.
  bool startTag() {
    flushText();
    StartTag tag = readStartTag();
    if (isRawTextName(tag.name)) {
      std::optional<std::size_t> close = rawTextEnd(tag.name, tag.end);
      if (!close) return false;
      moveTo(*close);
      return true;
    }
    applyImpliedEnd(tag.name);
    auto element = std::make_unique<HTMLElement>(tag.name);
    element->attributes = std::move(tag.attributes);
    HTMLElement* raw = element.get();
    insertionParent()->children.push_back(HTMLNode{{}, std::move(element)});
    if (!tag.selfClosing && !isVoidName(raw->name)) {
      if (open_.size() >= static_cast<std::size_t>(maxNesting) + 1) {
        tree_.flattened = true;
      } else {
        open_.push_back(raw);
      }
    }
    moveTo(tag.end);
    return true;
  }

  // The position after the end tag of a raw-text element whose start tag
  // ends at `from`.
  std::optional<std::size_t> rawTextEnd(std::string_view name, std::size_t from) const {
    const std::size_t n = html_.size();
    std::size_t p = from;
    while (true) {
      std::size_t match = html_.find("</", p);
      if (match == std::string_view::npos || match + 2 + name.size() > n) return std::nullopt;
      std::size_t after = match + 2 + name.size();
      if (equalsIgnoringAsciiCase(html_.substr(match + 2, name.size()), name) &&
          (after == n || isSpaceByte(html_[after]) || html_[after] == '/' || html_[after] == '>')) {
        std::size_t close = html_.find('>', match);
        if (close == std::string_view::npos) return std::nullopt;
        return close + 1;
      }
      p = match + 1;
    }
  }

  void applyImpliedEnd(std::string_view name) {
    std::optional<ImpliedEnd> rule = impliedEnd(name);
    if (!rule) return;
    for (std::size_t k = open_.size(); k-- > 1;) {
      std::string_view openName = open_[k]->name;
      if (isIn(openName, rule->stops)) return;
      if (isIn(openName, rule->closes)) {
        open_.resize(k);
        return;
      }
    }
  }

  HTMLElement* insertionParent() {
    if (open_.size() < static_cast<std::size_t>(maxNesting) + 1) return open_.back();
    if (memoTop_ == open_.back()) return memoParent_;
    // Flattened content must never land directly in a table or a row.
    enum class State { free, inTable, inRow, stuck };
    State state = State::free;
    HTMLElement* candidate = open_.front();
    for (std::size_t k = 1; k < open_.size(); ++k) {
      std::string_view name = open_[k]->name;
      switch (state) {
        case State::free:
          if (name == "table") {
            state = State::inTable;
          } else {
            candidate = open_[k];
          }
          break;
        case State::inTable:
          if (name == "tr") state = State::inRow;
          if (name == "table") state = State::stuck;
          break;
        case State::inRow:
          if (name == "td" || name == "th") {
            candidate = open_[k];
            state = State::free;
          } else {
            state = State::stuck;
          }
          break;
        case State::stuck:
          break;
      }
    }
    memoTop_ = open_.back();
    memoParent_ = candidate;
    return candidate;
  }

  std::string_view html_;
  ParsedTree tree_;
  std::vector<HTMLElement*> open_;  // the root first; pointers into tree_
  std::size_t i_ = 0;               // the read position
  std::size_t t_ = 0;               // the start of the pending text
  HTMLElement* memoTop_ = nullptr;
  HTMLElement* memoParent_ = nullptr;
};

const std::unordered_map<std::string_view, std::string_view>& namedReferences() {
  static const auto* table = new std::unordered_map<std::string_view, std::string_view>{
      {"amp", "&"},         {"lt", "<"},          {"gt", ">"},          {"quot", "\""},       {"apos", "'"},
      {"nbsp", "\u00A0"},   {"ndash", "\u2013"},  {"mdash", "\u2014"},  {"hellip", "\u2026"}, {"lsquo", "\u2018"},
      {"rsquo", "\u2019"},  {"sbquo", "\u201A"},  {"ldquo", "\u201C"},  {"rdquo", "\u201D"},  {"bdquo", "\u201E"},
      {"laquo", "\u00AB"},  {"raquo", "\u00BB"},  {"bull", "\u2022"},   {"middot", "\u00B7"}, {"copy", "\u00A9"},
      {"reg", "\u00AE"},    {"trade", "\u2122"},  {"euro", "\u20AC"},   {"pound", "\u00A3"},  {"yen", "\u00A5"},
      {"cent", "\u00A2"},   {"deg", "\u00B0"},    {"times", "\u00D7"},  {"divide", "\u00F7"}, {"plusmn", "\u00B1"},
      {"sect", "\u00A7"},   {"para", "\u00B6"},   {"shy", ""},          {"zwj", "\u200D"},    {"zwnj", "\u200C"},
      {"thinsp", "\u2009"}, {"ensp", "\u2002"},   {"emsp", "\u2003"},   {"auml", "\u00E4"},   {"ouml", "\u00F6"},
      {"uuml", "\u00FC"},   {"Auml", "\u00C4"},   {"Ouml", "\u00D6"},   {"Uuml", "\u00DC"},   {"szlig", "\u00DF"},
      {"eacute", "\u00E9"}, {"egrave", "\u00E8"}, {"agrave", "\u00E0"}, {"ccedil", "\u00E7"}, {"larr", "\u2190"},
      {"rarr", "\u2192"},   {"uarr", "\u2191"},   {"darr", "\u2193"},   {"hearts", "\u2665"}, {"check", "\u2713"},
  };
  return *table;
}

std::optional<std::uint32_t> readNumber(std::string_view digits, int base) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    int digit;
    if (isAsciiDigit(c)) {
      digit = c - '0';
    } else if (base == 16 && lowerByte(c) >= 'a' && lowerByte(c) <= 'f') {
      digit = lowerByte(c) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// The replacement of the reference named `name` (between "&" and ";").
std::optional<std::string> resolveReference(std::string_view name) {
  std::optional<std::uint32_t> number;
  if (name.size() >= 2 && name[0] == '#' && (name[1] == 'x' || name[1] == 'X')) {
    number = readNumber(name.substr(2), 16);
  } else if (!name.empty() && name[0] == '#') {
    number = readNumber(name.substr(1), 10);
  } else {
    auto found = namedReferences().find(name);
    if (found == namedReferences().end()) return std::nullopt;
    return std::string(found->second);
  }
  if (!number || *number >= 0x110000 || (*number >= 0xD800 && *number <= 0xDFFF)) return std::nullopt;
  std::string out;
  // A NUL would end the text for C readers further on; it reads as U+FFFD.
  unicode::appendScalar(out, *number == 0 ? char32_t{0xFFFD} : static_cast<char32_t>(*number));
  return out;
}

}  // namespace

ParsedTree parseTree(std::string_view html) {
  return TreeBuilder(html).run();
}

std::string decodeEntities(std::string_view text) {
  if (text.find('&') == std::string_view::npos) return std::string(text);
  // References are ASCII, so a byte window finds every reference that a
  // window of twelve characters would find and can be read.
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out += text.substr(i);
      break;
    }
    out += text.substr(i, amp - i);
    std::size_t semicolon = text.substr(amp, 12).find(';');
    if (semicolon != std::string_view::npos) {
      if (auto replacement = resolveReference(text.substr(amp + 1, semicolon - 1))) {
        out += *replacement;
        i = amp + semicolon + 1;
        continue;
      }
    }
    out.push_back('&');
    i = amp + 1;
  }
  return out;
}

}  // namespace HTMLToMarkdown

}  // namespace ravo
