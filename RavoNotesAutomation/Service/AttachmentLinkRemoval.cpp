#include "RavoNotesAutomation/Service/AttachmentLinkRemoval.h"

#include <algorithm>
#include <vector>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/NoteTextQueries.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

bool isSpaceOrTab(char c) {
  return c == ' ' || c == '\t';
}

std::string nameKey(std::string_view name) {
  return unicode::lowercased(unicode::nfc(name));
}

// Reads a Markdown link starting at p; its end, or none when there is none.
class LinkScanner {
 public:
  explicit LinkScanner(std::string_view bytes) : b_(bytes), n_(bytes.size()) {}

  std::optional<std::size_t> linkEnd(std::size_t p) const {
    if (p < n_ && b_[p] == '!') ++p;
    if (p >= n_ || b_[p] != '[') return std::nullopt;
    auto afterText = closeLinkText(p);
    if (!afterText) return std::nullopt;
    p = *afterText;
    if (p >= n_ || b_[p] != '(') return std::nullopt;
    ++p;
    if (p >= n_) return std::nullopt;
    while (p < n_ && isSpaceOrTab(b_[p])) ++p;
    if (p >= n_) return std::nullopt;
    auto afterDestination = b_[p] == '<' ? angleDestination(p) : bareDestination(p);
    if (!afterDestination) return std::nullopt;
    p = *afterDestination;

    const std::size_t beforeBlanks = p;
    while (p < n_ && isSpaceOrTab(b_[p])) ++p;
    if (p >= n_) return std::nullopt;
    if (p > beforeBlanks && (b_[p] == '"' || b_[p] == '\'' || b_[p] == '(')) {
      auto afterTitle = title(p);
      if (!afterTitle) return std::nullopt;
      p = *afterTitle;
      if (p >= n_) return std::nullopt;
      while (p < n_ && isSpaceOrTab(b_[p])) ++p;
      if (p >= n_) return std::nullopt;
    }
    if (b_[p] != ')') return std::nullopt;
    return withComment(p + 1);
  }

 private:
  // Past the "]" that closes the link text opened at p.
  std::optional<std::size_t> closeLinkText(std::size_t p) const {
    int depth = 0;
    for (; p < n_; ++p) {
      const char c = b_[p];
      if (c == '\\') {
        ++p;
        continue;
      }
      if (c == '\n') return std::nullopt;
      if (c == '[') ++depth;
      if (c == ']' && --depth == 0) return p + 1;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> angleDestination(std::size_t p) const {
    for (++p; p < n_; ++p) {
      if (b_[p] == '>') return p + 1;
      if (b_[p] == '\n' || b_[p] == '<') return std::nullopt;
    }
    return std::nullopt;
  }

  std::optional<std::size_t> bareDestination(std::size_t p) const {
    int depth = 0;
    for (; p < n_; ++p) {
      const char c = b_[p];
      if (c == '\\' && p + 1 < n_) {
        ++p;
        continue;
      }
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth == 0) return p;
        --depth;
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (depth == 0) return p;
        return std::nullopt;
      }
    }
    return std::nullopt;
  }

  // Past the closing byte of the title opened at p.
  std::optional<std::size_t> title(std::size_t p) const {
    const char close = b_[p] == '(' ? ')' : b_[p];
    for (++p; p < n_; ++p) {
      const char c = b_[p];
      if (c == '\\') {
        ++p;
        continue;
      }
      if (c == '\n') return std::nullopt;
      if (c == close) return p + 1;
    }
    return std::nullopt;
  }

  // Extends the end over a metadata comment "<!-- {...} -->" when one follows.
  std::size_t withComment(std::size_t end) const {
    std::size_t p = end;
    while (p < n_ && isSpaceOrTab(b_[p])) ++p;
    if (b_.substr(p, 4) != "<!--") return end;
    p += 4;
    while (p < n_ && (b_[p] == ' ' || b_[p] == '\t' || b_[p] == '\n' || b_[p] == '\r')) ++p;
    if (p >= n_ || b_[p] != '{') return end;
    const std::size_t close = b_.find("-->", p);
    return close == std::string_view::npos ? end : close + 3;
  }

  std::string_view b_;
  std::size_t n_;
};

// Removes the line around q when a removal left it blank.
void removeBlankLine(std::string& bytes, std::size_t q) {
  const std::size_t lineStart =
      q == 0 ? 0 : (bytes.rfind('\n', q - 1) == std::string::npos ? 0 : bytes.rfind('\n', q - 1) + 1);
  std::size_t lineEnd = bytes.find('\n', q);
  const bool terminated = lineEnd != std::string::npos;
  if (!terminated) lineEnd = bytes.size();
  for (std::size_t i = lineStart; i < lineEnd; ++i) {
    if (bytes[i] != ' ' && bytes[i] != '\t' && bytes[i] != '\r') return;
  }
  if (terminated) {
    bytes.erase(lineStart, lineEnd + 1 - lineStart);
  } else if (lineStart > 0) {
    std::size_t from = lineStart - 1;  // the line feed before the last line
    if (from > 0 && bytes[from - 1] == '\r') --from;
    bytes.erase(from);
  } else {
    bytes.clear();
  }
}

}  // namespace

std::optional<std::string> removingAttachmentLinks(std::string_view name, std::string_view text) {
  const std::string key = nameKey(name);
  std::vector<std::size_t> offsets;
  for (const auto& link : engine_detail::attachmentLinks(text)) {
    if (nameKey(link.filename) == key) offsets.push_back(static_cast<std::size_t>(link.offset));
  }
  if (offsets.empty()) return std::nullopt;
  std::sort(offsets.rbegin(), offsets.rend());

  std::string bytes(text);
  for (std::size_t offset : offsets) {
    const auto end = offset <= bytes.size() ? LinkScanner(bytes).linkEnd(offset) : std::nullopt;
    if (!end) {
      throw AutomationError(ErrorCode::internal, "The link to " + std::string(name) + " could not be removed");
    }
    bytes.erase(offset, *end - offset);
    removeBlankLine(bytes, offset);
  }
  if (!unicode::isValidUtf8(bytes)) return unicode::fromScalars(unicode::scalars(bytes));
  return bytes;
}

}  // namespace ravo
