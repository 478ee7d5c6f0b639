#pragma once
// The rendering machinery of the HTML converter: the per-conversion state,
// the task stack on which every rendering step runs, and the element tests
// the block and inline sides share.
//
// A task renders one piece of the tree. Each call of `step` receives the
// output of the child task it pushed last (nothing on the first call) and
// either pushes another child or finishes with its own output. The run loops
// keep the tasks on a heap stack, so nesting costs memory, never call depth.
// Block tasks finish with lines, inline tasks with a text; inline rendering
// never starts block rendering, so a conversion holds at most two loops.
//
// Everything here belongs to one conversion on one thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "RavoNotesCore/Conversion/HTMLToMarkdown.h"

namespace ravo::HTMLToMarkdown::internal {

using Nodes = std::vector<const HTMLNode*>;

// Styles already emitted by enclosing elements; a set flag stops its marker.
// `underline` is also set to suppress "~" for a whole subtree.
struct InlineContext {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool highlight = false;
  friend bool operator==(const InlineContext&, const InlineContext&) = default;
};

class Renderer;

template <typename Output>
class Task;

template <typename Output>
struct RenderStep {
  std::unique_ptr<Task<Output>> push;  // a child to run next, or
  Output output{};                     // the task's own output when push is empty

  static RenderStep finish(Output value) { return RenderStep{nullptr, std::move(value)}; }
  static RenderStep pushing(std::unique_ptr<Task<Output>> child) { return RenderStep{std::move(child), {}}; }
};

template <typename Output>
class Task {
 public:
  virtual ~Task() = default;
  // `received` is the output of the child that just finished, or nothing.
  virtual RenderStep<Output> step(std::optional<Output> received) = 0;
};

using BlockTask = Task<std::vector<Line>>;
using InlineTask = Task<std::string>;

class Renderer {
 public:
  // Runs `root` and every task it pushes until `root` finishes.
  std::vector<Line> runBlocks(std::unique_ptr<BlockTask> root);
  std::string runInline(std::unique_ptr<InlineTask> root);
  // The inline text of a run of nodes under `context`; line breaks are "\n".
  std::string inlineText(const Nodes& nodes, InlineContext context);

  // The Markdown of an img element; stores embedded pictures and counts
  // what it drops.
  std::string renderImage(const HTMLElement& element);
  // The file name under which `bytes` are stored (the first name given to
  // the same bytes).
  std::string storeImage(std::string bytes, std::string_view extension);

  std::vector<ImportedAttachment> images;
  std::map<std::string, std::string> nameByDigest;
  std::set<std::string> usedKeys;
  std::int64_t unsupportedImages = 0;
  std::int64_t undecodableImages = 0;
  std::optional<ImageLimits> imageLimits;
  std::optional<std::string> baseURL;
  std::int64_t oversizedImages = 0;
  std::int64_t decodedBytes = 0;
  bool isGeneric = false;
  bool keepsRelativeImages = false;
};

// The root block task of a conversion: the nodes as a sequence of blocks.
std::unique_ptr<BlockTask> makeBlocksTask(Renderer& renderer, Nodes nodes, bool fences);

// Element tests shared by both sides.
[[nodiscard]] bool isBlockElementName(std::string_view name);
// The text of the nodes: "br" gives "\n", pictures nothing, a block element
// ends with "\n"; text nodes are collapsed unless `keepsWhitespace`.
[[nodiscard]] std::string plainText(const Nodes& nodes, bool keepsWhitespace);
[[nodiscard]] std::map<std::string, std::string> styleProperties(const HTMLElement& element);
[[nodiscard]] bool isMonospaceFamily(const std::string* family);
[[nodiscard]] bool isStrikeThrough(const HTMLElement& element);
// At least one monospace element, all visible text inside monospace
// elements, and no picture.
[[nodiscard]] bool isAllMonospace(const Nodes& nodes);
// The first checkbox input below a list item (not inside nested lists):
// checked or not; nothing without one.
[[nodiscard]] std::optional<bool> checkboxState(const HTMLElement& item);

[[nodiscard]] Nodes nodesOf(const std::vector<HTMLNode>& children);

}  // namespace ravo::HTMLToMarkdown::internal
