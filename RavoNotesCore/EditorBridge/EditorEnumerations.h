#pragma once
// The closed vocabularies of the editor bridge: the editing commands the host
// asks the editor page to run, and the small enumerations inside bridge
// payloads. On the wire each value is its exact raw string (the case's name);
// any other string, letter case and blanks included, is no value, and
// decoding it fails the whole message that carries it.
#include <array>
#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

enum class EditorCommandName {
  bold,
  italic,
  underline,
  strike,
  highlight,
  inlineCode,
  codeBlock,
  heading,
  bulletList,
  orderedList,
  todo,
  toggleTodo,
  moveCheckedToBottom,
  quote,
  link,
  setLink,
  horizontalRule,
  insertDate,
  indent,
  outdent,
  moveLineUp,
  moveLineDown,
  toggleFold,
  selectAll,
  insertText,
  findNext,
  findPrevious,
  find,
  findAndReplace,
  wikiLink,
  footnote,
  openLink,
  insertFile,
  replaceRange,
  pasteCode,
  createTable,
  tableAddRow,
  tableAddColumn,
  tableDeleteRow,
  tableDeleteColumn,
  tableMoveRow,
  tableMoveColumn,
  tableAlignColumn,
  copyTable,
  callout,
  setCalloutType,
  insertMath,
  foldAll,
  unfoldAll,
  useSelectionForFind,
  jumpToSelection,
  insertFrontMatter,
};

enum class TableAlignment { left, center, right };
enum class TypingKind { tag, wikiLink };
enum class CalloutType { note, tip, important, warning, caution };
enum class LinkKind { url, wiki, tag, attachment, bearURL };
enum class LinkPreviewMode { cache, paste, refresh };
enum class FreezeFailure { timeout, halted, notShown, composing, superseded, reloaded, unfrozen };
enum class EditorAppearance { light, dark };
// The kind of completion the page asks for.
enum class CompletionKind { tag, note, heading, emoji };

// The raw strings of each enumeration, in declaration order.
template <typename Enum>
struct EnumRawValues;

#define RAVO_ENUM_RAW_VALUES(Enum, ...)                                           \
  template <>                                                                     \
  struct EnumRawValues<Enum> {                                                    \
    static constexpr std::string_view typeName = #Enum;                           \
    static constexpr auto names = std::to_array<std::string_view>({__VA_ARGS__}); \
  };

RAVO_ENUM_RAW_VALUES(EditorCommandName, "bold", "italic", "underline", "strike", "highlight", "inlineCode", "codeBlock",
                     "heading", "bulletList", "orderedList", "todo", "toggleTodo", "moveCheckedToBottom", "quote",
                     "link", "setLink", "horizontalRule", "insertDate", "indent", "outdent", "moveLineUp",
                     "moveLineDown", "toggleFold", "selectAll", "insertText", "findNext", "findPrevious", "find",
                     "findAndReplace", "wikiLink", "footnote", "openLink", "insertFile", "replaceRange", "pasteCode",
                     "createTable", "tableAddRow", "tableAddColumn", "tableDeleteRow", "tableDeleteColumn",
                     "tableMoveRow", "tableMoveColumn", "tableAlignColumn", "copyTable", "callout", "setCalloutType",
                     "insertMath", "foldAll", "unfoldAll", "useSelectionForFind", "jumpToSelection",
                     "insertFrontMatter")
RAVO_ENUM_RAW_VALUES(TableAlignment, "left", "center", "right")
RAVO_ENUM_RAW_VALUES(TypingKind, "tag", "wikiLink")
RAVO_ENUM_RAW_VALUES(CalloutType, "note", "tip", "important", "warning", "caution")
RAVO_ENUM_RAW_VALUES(LinkKind, "url", "wiki", "tag", "attachment", "bearURL")
RAVO_ENUM_RAW_VALUES(LinkPreviewMode, "cache", "paste", "refresh")
RAVO_ENUM_RAW_VALUES(FreezeFailure, "timeout", "halted", "notShown", "composing", "superseded", "reloaded", "unfrozen")
RAVO_ENUM_RAW_VALUES(EditorAppearance, "light", "dark")
RAVO_ENUM_RAW_VALUES(CompletionKind, "tag", "note", "heading", "emoji")
#undef RAVO_ENUM_RAW_VALUES

static_assert(EnumRawValues<EditorCommandName>::names.size() == 52);
static_assert(EnumRawValues<EditorCommandName>::names.back() == "insertFrontMatter");

template <typename Enum>
[[nodiscard]] constexpr std::string_view rawValue(Enum value) {
  return EnumRawValues<Enum>::names[static_cast<std::size_t>(value)];
}

// The case whose raw string equals `text` exactly, else none.
template <typename Enum>
[[nodiscard]] constexpr std::optional<Enum> fromRawValue(std::string_view text) {
  const auto& names = EnumRawValues<Enum>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<Enum>(i);
  }
  return std::nullopt;
}

// Every case in declaration order.
template <typename Enum>
[[nodiscard]] std::vector<Enum> allCases() {
  std::vector<Enum> cases;
  for (std::size_t i = 0; i < EnumRawValues<Enum>::names.size(); ++i) cases.push_back(static_cast<Enum>(i));
  return cases;
}

}  // namespace ravo
