#pragma once
// What the note parser derives from a note's text: the whole-note record and
// the wiki-link, heading and attachment references inside it. Plain values;
// JSON under their field names (encoded in field order, decoded strictly: a
// missing required key or a value of the wrong type fails the whole record
// with DecodingError).
#include <cstddef>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace ravo {

struct WikiLinkRef {
  std::string target;                  // linked title as typed, whitespace collapsed; "" for the same note
  std::optional<std::string> heading;  // after the first unescaped '/'; never empty
  std::optional<std::string> alias;    // after the first '|'; never empty
  friend bool operator==(const WikiLinkRef&, const WikiLinkRef&) = default;
};

struct HeadingRef {
  int level = 1;     // 1 to 6
  std::string text;  // visible text in prose mode, whitespace collapsed
  int line = 1;      // 1-based line number
  friend bool operator==(const HeadingRef&, const HeadingRef&) = default;
};

struct AttachmentRef {
  std::string filename;  // destination with percent-encoding decoded
  bool isImage = false;
  // Members of the trailing metadata comment as text. Ordered by key, so
  // equality and hashing do not depend on the order they were written in.
  std::map<std::string, std::string> metadata;
  friend bool operator==(const AttachmentRef&, const AttachmentRef&) = default;
};

struct NoteMetadata {
  std::string title;
  std::string subtitle;
  std::vector<std::string> tags;
  int openTodos = 0;
  int doneTodos = 0;
  std::vector<WikiLinkRef> wikiLinks;
  std::vector<HeadingRef> headings;
  std::vector<AttachmentRef> attachments;
  bool hasCode = false;
  bool hasInlineCode = false;
  bool isEmpty = true;
  friend bool operator==(const NoteMetadata&, const NoteMetadata&) = default;
};

// JSON. The *FromJSON functions throw DecodingError.
[[nodiscard]] nlohmann::ordered_json toJSON(const WikiLinkRef& value);
[[nodiscard]] nlohmann::ordered_json toJSON(const HeadingRef& value);
[[nodiscard]] nlohmann::ordered_json toJSON(const AttachmentRef& value);
[[nodiscard]] nlohmann::ordered_json toJSON(const NoteMetadata& value);
[[nodiscard]] WikiLinkRef wikiLinkRefFromJSON(const nlohmann::ordered_json& json);
[[nodiscard]] HeadingRef headingRefFromJSON(const nlohmann::ordered_json& json);
[[nodiscard]] AttachmentRef attachmentRefFromJSON(const nlohmann::ordered_json& json);
[[nodiscard]] NoteMetadata noteMetadataFromJSON(const nlohmann::ordered_json& json);

}  // namespace ravo

template <>
struct std::hash<ravo::WikiLinkRef> {
  std::size_t operator()(const ravo::WikiLinkRef& value) const noexcept;
};
template <>
struct std::hash<ravo::HeadingRef> {
  std::size_t operator()(const ravo::HeadingRef& value) const noexcept;
};
template <>
struct std::hash<ravo::AttachmentRef> {
  std::size_t operator()(const ravo::AttachmentRef& value) const noexcept;
};
