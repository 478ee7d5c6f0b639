#include "RavoNotesCore/Conversion/HTMLToMarkdown.h"

#include <algorithm>

#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Conversion/internal/Renderer.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::HTMLToMarkdown {

namespace {

std::size_t longestBacktickRun(std::string_view text) {
  std::size_t longest = 0;
  std::size_t run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Every relative picture the caller keeps reserves its file name, so that
// embedded pictures are never stored under the same name.
void reserveRelativeImageNames(const HTMLElement& root, internal::Renderer& renderer) {
  std::vector<const HTMLElement*> work{&root};
  while (!work.empty()) {
    const HTMLElement* element = work.back();
    work.pop_back();
    if (element->name == "img") {
      if (const std::string* src = element->attribute("src")) {
        if (auto name = fileName(*src)) renderer.usedKeys.insert(AttachmentMarkdown::filenameKey(*name));
      }
    }
    for (const HTMLNode& child : element->children) {
      if (child.isElement()) work.push_back(child.element.get());
    }
  }
}

}  // namespace

std::string joinLines(const std::vector<Line>& input) {
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && input[begin].kind == Kind::empty) ++begin;
  while (end > begin && input[end - 1].kind == Kind::empty) --end;
  if (begin == end) return {};
  std::vector<Line> lines(input.begin() + static_cast<std::ptrdiff_t>(begin),
                          input.begin() + static_cast<std::ptrdiff_t>(end));

  // Blank lines between two code lines of one block belong to the block.
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (lines[k].kind != Kind::empty || lines[k - 1].kind != Kind::code) continue;
    std::size_t after = k;
    while (after < lines.size() && lines[after].kind == Kind::empty) ++after;
    if (after < lines.size() && lines[after].kind == Kind::code && !lines[after].opensFence) {
      for (std::size_t blank = k; blank < after; ++blank) lines[blank] = Line{{}, Kind::code, false, {}};
    }
    k = after;
  }

  std::vector<std::string> out;
  std::size_t k = 0;
  while (k < lines.size()) {
    const Line& line = lines[k];
    if (line.kind == Kind::table) {
      if (!out.empty() && !out.back().empty()) out.emplace_back();
      while (k < lines.size() && lines[k].kind == Kind::table) out.push_back(lines[k++].text);
      if (k < lines.size() && lines[k].kind != Kind::empty) out.emplace_back();
      continue;
    }
    if (line.kind == Kind::code) {
      std::size_t blockEnd = k + 1;
      while (blockEnd < lines.size() && lines[blockEnd].kind == Kind::code && !lines[blockEnd].opensFence) ++blockEnd;
      std::size_t longest = 0;
      for (std::size_t c = k; c < blockEnd; ++c) longest = std::max(longest, longestBacktickRun(lines[c].text));
      std::string fence(std::max<std::size_t>(3, longest + 1), '`');
      out.push_back(fence + line.info);
      for (std::size_t c = k; c < blockEnd; ++c) out.push_back(lines[c].text);
      out.push_back(fence);
      k = blockEnd;
      continue;
    }
    out.push_back(line.text);
    ++k;
  }
  return joined(out, "\n");
}

std::vector<Line> makeTitle(std::vector<Line> lines) {
  auto first = std::find_if(lines.begin(), lines.end(), [](const Line& line) { return line.kind != Kind::empty; });
  if (first == lines.end() || first->kind != Kind::text || first->text.starts_with("![")) return lines;
  std::string text = first->text;
  if (text.size() > 4 && text.starts_with("**") && text.ends_with("**")) {
    std::string inner = text.substr(2, text.size() - 4);
    if (inner.find("**") == std::string::npos) text = std::move(inner);
  }
  *first = Line{"# " + text, Kind::heading, false, {}};
  return lines;
}

std::optional<std::string> webLinkDestination(std::string_view destination) {
  std::string trimmed = unicode::trimmed(destination);
  std::string lowered = unicode::lowercased(trimmed);
  if ((lowered.starts_with("http://") && lowered.size() > 7) ||
      (lowered.starts_with("https://") && lowered.size() > 8) ||
      (lowered.starts_with("mailto:") && lowered.size() > 7)) {
    return trimmed;
  }
  return std::nullopt;
}

Result render(std::string_view html, const Options& options) {
  ParsedTree tree = parseTree(html);
  internal::Renderer renderer;
  renderer.imageLimits = options.imageLimits;
  renderer.baseURL = options.baseURL;
  renderer.keepsRelativeImages = options.keepsRelativeImages;
  renderer.isGeneric = !options.makesTitle || options.keepsRelativeImages;
  if (options.keepsRelativeImages) reserveRelativeImageNames(*tree.root, renderer);

  std::vector<Line> lines =
      renderer.runBlocks(internal::makeBlocksTask(renderer, internal::nodesOf(tree.root->children), true));
  if (options.makesTitle) lines = makeTitle(std::move(lines));

  Result result;
  result.markdown = joinLines(lines);
  if (renderer.undecodableImages > 0) {
    result.warnings.push_back(std::to_string(renderer.undecodableImages) + " embedded image(s) could not be decoded");
  }
  if (renderer.unsupportedImages > 0) {
    result.warnings.push_back(std::to_string(renderer.unsupportedImages) + " image(s) without embedded data skipped");
  }
  if (result.markdown.empty() &&
      !unicode::trimmed(internal::plainText(internal::nodesOf(tree.root->children), false)).empty()) {
    result.warnings.push_back("body has text that could not be converted");
  }
  if (tree.flattened) {
    result.warnings.push_back("nesting deeper than " + std::to_string(maxNesting) + " levels was flattened");
  }
  if (tree.truncated) {
    result.warnings.push_back("text after an unclosed comment, declaration or script was left out");
  }
  result.images = std::move(renderer.images);
  result.oversizedImages = renderer.oversizedImages;
  return result;
}

Result convert(std::string_view html, const Options& options) {
  return render(html, options);
}

}  // namespace ravo::HTMLToMarkdown
