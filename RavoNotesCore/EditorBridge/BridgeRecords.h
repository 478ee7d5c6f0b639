#pragma once
// The records that ride inside editor bridge messages, and the bridge's
// fixed limits.
//
// Self-contained records (CaretRect, SelectionRange, FoldEntry,
// CommandArgument, AttachmentUpload, PastedAttachment, CompletionItem) have a
// JSON form of their own, nested under one key of a message. The others lie
// flat in their message object beside "type"; the message coders read and
// write them field by field and apply their checks there.
//
// Integers are signed 64-bit. All records are plain values.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "RavoNotesCore/Attachments/PastedAttachment.h"
#include "RavoNotesCore/EditorBridge/EditorEnumerations.h"
#include "RavoNotesCore/Text/JSONReader.h"
#include "RavoNotesCore/Themes/Theme.h"
#include "RavoNotesCore/Themes/TypographySettings.h"

namespace ravo {

namespace EditorBridge {
inline constexpr std::int64_t version = 7;
inline constexpr std::int64_t maxAttachmentBytes = 52'428'800;
inline constexpr std::int64_t maxUploadBytes = 104'857'600;
inline constexpr std::size_t maxFolds = 10'000;
// Base64 lengths of the two byte limits: 4 * ceil(bytes / 3).
inline constexpr std::int64_t maxAttachmentBase64Length = 4 * ((maxAttachmentBytes + 2) / 3);
inline constexpr std::int64_t maxUploadBase64Length = 4 * ((maxUploadBytes + 2) / 3);
static_assert(maxAttachmentBase64Length == 69'905'068 && maxUploadBase64Length == 139'810'136);
inline constexpr std::string_view uploadLimitText =
    "Dropped and pasted files can be up to 50 MB each and 100 MB together. Use Format \u25B8 File\u2026 "
    "(\u21E7\u2318V) for larger files.";
}  // namespace EditorBridge

// Every byte is 0-9 or a-f; the empty string passes (no length is checked).
[[nodiscard]] bool isLowercaseHex(std::string_view text);

struct CaretRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const CaretRect&, const CaretRect&) = default;
  [[nodiscard]] nlohmann::ordered_json toJSON() const;
  [[nodiscard]] static CaretRect fromJSON(const JSONReader& reader);
};

// The selection as the editor page counts it; no order is imposed.
struct SelectionRange {
  std::int64_t anchor = 0;
  std::int64_t head = 0;
  friend bool operator==(const SelectionRange&, const SelectionRange&) = default;
  [[nodiscard]] nlohmann::ordered_json toJSON() const;
  [[nodiscard]] static SelectionRange fromJSON(const JSONReader& reader);
};

// One folded section: the heading's line (from 1) and an eight-digit
// lower-case hexadecimal hash.
struct FoldEntry {
  std::int64_t line = 0;
  std::string hash;

  // The entry when line > 0 and hash is exactly 8 lower-case hex digits.
  [[nodiscard]] static std::optional<FoldEntry> make(std::int64_t line, std::string hash);
  [[nodiscard]] bool isValid() const;

  friend bool operator==(const FoldEntry&, const FoldEntry&) = default;
  friend auto operator<=>(const FoldEntry&, const FoldEntry&) = default;
  [[nodiscard]] nlohmann::ordered_json toJSON() const;
  // Throws DecodingError; a line or hash that breaks the rule fails at "line"
  // with "fold entry <line> <hash>".
  [[nodiscard]] static FoldEntry fromJSON(const JSONReader& reader);
  // The tolerant reading of a fold list: elements that do not read as an
  // entry are stepped over, at most EditorBridge::maxFolds entries are kept.
  // Throws DecodingError(typeMismatch) only when `value` is not an array.
  [[nodiscard]] static std::vector<FoldEntry> valid(const nlohmann::json& value,
                                                    const std::vector<std::string>& path = {});
};

// A fold list read tolerantly; its JSON form is the bare array.
struct LenientFolds {
  std::vector<FoldEntry> entries;
  [[nodiscard]] static LenientFolds fromJSON(const nlohmann::json& value, const std::vector<std::string>& path = {}) {
    return LenientFolds{FoldEntry::valid(value, path)};
  }
};

// One value of an applyCommand argument map: the bare JSON value.
struct CommandArgument {
  std::variant<std::int64_t, std::string, bool> value;
  friend bool operator==(const CommandArgument&, const CommandArgument&) = default;
  [[nodiscard]] nlohmann::ordered_json toJSON() const;
  // Tries a boolean, an integer, then a string; reports the string attempt's error.
  [[nodiscard]] static CommandArgument fromJSON(const nlohmann::json& value, const std::vector<std::string>& path);
};

struct AttachmentUpload {
  std::string filename;
  std::string dataBase64;
  friend bool operator==(const AttachmentUpload&, const AttachmentUpload&) = default;
  [[nodiscard]] nlohmann::ordered_json toJSON() const;
  [[nodiscard]] static AttachmentUpload fromJSON(const JSONReader& reader);
};

// A PastedAttachment (from, to, filename) as the editor sends it.
[[nodiscard]] nlohmann::ordered_json toJSON(const PastedAttachment& attachment);
[[nodiscard]] PastedAttachment pastedAttachmentFromJSON(const JSONReader& reader);

struct CompletionItem {
  std::string label;
  std::string insert;
  std::optional<std::string> detail;
  std::optional<std::string> icon;
  friend bool operator==(const CompletionItem&, const CompletionItem&) = default;
  [[nodiscard]] nlohmann::ordered_json toJSON() const;
  [[nodiscard]] static CompletionItem fromJSON(const JSONReader& reader);
};

struct CompletionRequest {
  std::string noteId;
  std::string requestId;
  CompletionKind kind = CompletionKind::tag;
  std::string query;
  std::optional<std::string> noteTitle;
  friend bool operator==(const CompletionRequest&, const CompletionRequest&) = default;
};

// Message-body records: their fields lie flat in their message.
struct HeadingMenuRequest {
  std::string noteId;
  std::string menuId;
  std::int64_t line = 0;
  std::int64_t level = 0;
  bool folded = false;
  CaretRect rect;
  friend bool operator==(const HeadingMenuRequest&, const HeadingMenuRequest&) = default;
};

struct TableMenuRequest {
  std::string noteId;
  std::string menuId;
  std::int64_t row = 0;
  std::int64_t column = 0;
  std::int64_t rows = 0;
  std::int64_t columns = 0;
  std::optional<TableAlignment> alignment;
  CaretRect rect;
  friend bool operator==(const TableMenuRequest&, const TableMenuRequest&) = default;
};

struct CalloutMenuRequest {
  std::string noteId;
  std::string menuId;
  CalloutType calloutType = CalloutType::note;
  CaretRect rect;
  friend bool operator==(const CalloutMenuRequest&, const CalloutMenuRequest&) = default;
};

struct OpenLinkRequest {
  std::string noteId;
  LinkKind kind = LinkKind::url;
  std::string target;
  std::optional<std::string> heading;
  bool newWindow = false;
  friend bool operator==(const OpenLinkRequest&, const OpenLinkRequest&) = default;
};

struct EditLinkRequest {
  std::string noteId;
  std::string requestId;
  std::int64_t from = 0;
  std::int64_t to = 0;
  std::string title;
  std::string url;
  bool editing = false;
  CaretRect caretRect;
  friend bool operator==(const EditLinkRequest&, const EditLinkRequest&) = default;
};

struct FormatState {
  std::set<EditorCommandName> active;
  std::optional<std::int64_t> headingLevel;
  bool inTodo = false;
  bool inCode = false;
  bool canIndent = false;
  // No active command, no heading level, every flag false.
  [[nodiscard]] static FormatState plain() { return {}; }
  friend bool operator==(const FormatState&, const FormatState&) = default;
};

struct FrozenForClose {
  std::string requestId;
  std::string noteId;
  bool ok = false;
  bool editedSinceLoad = false;
  std::optional<std::string> sha256;
  std::optional<std::string> lastAckedTxId;
  std::optional<FreezeFailure> reason;
  friend bool operator==(const FrozenForClose&, const FrozenForClose&) = default;
};

struct LinkPreviewRequest {
  std::string noteId;
  std::string requestId;
  std::string url;
  LinkPreviewMode mode = LinkPreviewMode::cache;
  friend bool operator==(const LinkPreviewRequest&, const LinkPreviewRequest&) = default;
};

struct LinkPreviewReply {
  std::string requestId;
  std::string url;
  std::optional<std::string> title;
  std::optional<std::string> summary;
  std::optional<std::string> image;
  friend bool operator==(const LinkPreviewReply&, const LinkPreviewReply&) = default;
};

struct EditorSettings {
  std::optional<bool> hideMarkdown;
  std::optional<bool> autoSortTodos;
  std::optional<bool> showHeadingLevels;
  std::optional<bool> autocomplete;
  std::optional<bool> typewriterMode;
  std::optional<EditorTypography> typography;
  std::optional<TokenMap> theme;
  std::optional<EditorAppearance> appearance;
  std::optional<bool> reduceMotion;
  std::optional<bool> linkPreviews;
  friend bool operator==(const EditorSettings&, const EditorSettings&) = default;
};

// Reads the enumeration at `key`; a string naming no case fails there.
template <typename Enum>
[[nodiscard]] Enum readEnumeration(const JSONReader& reader, std::string_view key) {
  std::string text = reader.string(key);
  std::optional<Enum> value = fromRawValue<Enum>(text);
  if (!value) {
    reader.fail(
        key, "Cannot initialize " + std::string(EnumRawValues<Enum>::typeName) + " from invalid String value " + text);
  }
  return *value;
}

template <typename Enum>
[[nodiscard]] std::optional<Enum> readOptionalEnumeration(const JSONReader& reader, std::string_view key) {
  if (!reader.optional(key)) return std::nullopt;
  return readEnumeration<Enum>(reader, key);
}

// The elements of the array at `key`, each read by `read(JSONReader)`.
template <typename Record, typename Read>
[[nodiscard]] std::vector<Record> readObjectList(const JSONReader& reader, std::string_view key, Read read) {
  std::vector<std::string> path = reader.pathTo(key);
  const auto& array = JSONReader::asArray(reader.required(key), path);
  std::vector<Record> records;
  records.reserve(array.size());
  for (std::size_t i = 0; i < array.size(); ++i) {
    std::vector<std::string> elementPath = path;
    elementPath.push_back("Index " + std::to_string(i));
    records.push_back(read(JSONReader(array[i], std::move(elementPath))));
  }
  return records;
}

}  // namespace ravo
