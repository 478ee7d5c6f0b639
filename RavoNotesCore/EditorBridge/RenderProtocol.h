#pragma once
// The render protocol (version 1): what the application asks the export page
// to render, and what comes back.
//
// The application only writes requests. Reading one back is strict: an
// unknown key anywhere, another version, a theme map that is not a clean
// editor token map, a font the editor would reject or a negative size make
// the whole request invalid (DecodingError, see RenderRequest::fromJSON).
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/EditorBridge/EditorEnumerations.h"
#include "RavoNotesCore/Text/JSONReader.h"
#include "RavoNotesCore/Themes/Theme.h"
#include "RavoNotesCore/Themes/TypographySettings.h"

namespace ravo {

enum class RenderMode { document, richText };
template <>
struct EnumRawValues<RenderMode> {
  static constexpr std::string_view typeName = "RenderMode";
  static constexpr auto names = std::to_array<std::string_view>({"document", "richText"});
};

struct RenderWikiLink {
  std::string href;
  friend bool operator==(const RenderWikiLink&, const RenderWikiLink&) = default;
  [[nodiscard]] nlohmann::ordered_json toJSON() const { return {{"href", href}}; }
  // Only the key "href" is allowed.
  [[nodiscard]] static RenderWikiLink fromJSON(const JSONReader& reader);
};

struct RenderRequest {
  static constexpr std::int64_t version = 1;

  std::int64_t v = version;
  std::string noteId;
  std::string title;
  std::string text;
  RenderMode mode = RenderMode::document;
  TokenMap theme;
  EditorAppearance appearance = EditorAppearance::light;
  EditorTypography typography;
  std::map<std::string, std::string> attachmentSources;
  std::optional<std::map<std::string, std::int64_t>> attachmentSizes;
  std::vector<std::optional<RenderWikiLink>> wikiLinks;

  friend bool operator==(const RenderRequest&, const RenderRequest&) = default;

  // All keys in order; attachmentSizes only when present; no checks.
  [[nodiscard]] nlohmann::ordered_json toJSON() const;
  // Throws DecodingError: "Unknown field <key>" (checked first), "Unsupported
  // render protocol version <v>", "Not a theme token map", "A font the editor
  // would reject", "Negative size", or the ordinary missing/type errors.
  [[nodiscard]] static RenderRequest fromJSON(const nlohmann::json& value);
};

struct RenderedHeading {
  std::int64_t level = 0;
  std::string text;
  std::string anchor;
  friend bool operator==(const RenderedHeading&, const RenderedHeading&) = default;
  [[nodiscard]] nlohmann::ordered_json toJSON() const;
  [[nodiscard]] static RenderedHeading fromJSON(const JSONReader& reader);
};

struct RenderResult {
  std::string html;
  std::vector<RenderedHeading> headings;
  friend bool operator==(const RenderResult&, const RenderResult&) = default;
  [[nodiscard]] nlohmann::ordered_json toJSON() const;
  // Extra keys are ignored; "html" and "headings" are required.
  [[nodiscard]] static RenderResult fromJSON(const nlohmann::json& value);
};

}  // namespace ravo
