#pragma once
// The order of sibling tags in the sidebar: by name (the order the tag tree
// arrives in) or with the most used tags first. Pinned top-level tags always
// come first. Stored as the library-wide setting "tagSortOrder".
#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Queries/LibraryQueries.h"
#include "RavoNotesCore/Settings/SettingKey.h"

namespace ravo {

enum class TagSortOrder { name, noteCount };

namespace TagSortOrders {

inline constexpr std::array<TagSortOrder, 2> allCases = {TagSortOrder::name, TagSortOrder::noteCount};

// "name" or "noteCount".
[[nodiscard]] std::string_view rawValue(TagSortOrder order);
// Exactly the two raw values; anything else gives none.
[[nodiscard]] std::optional<TagSortOrder> fromRawValue(std::string_view raw);

// The setting "tagSortOrder", default `name`.
[[nodiscard]] SettingKey<TagSortOrder> settingKey();

// The tree reordered at every level (with `noteCount`, a stable sort by count,
// largest first; with `name`, the order given), then the pinned top-level
// nodes moved before the others, each group keeping its order. No other
// field changes. Pure.
[[nodiscard]] std::vector<TagNode> sorted(TagSortOrder order, std::vector<TagNode> nodes);

// The ids of every node, at any depth, that has at least one child.
[[nodiscard]] std::set<std::string> parentIDs(const std::vector<TagNode>& nodes);

}  // namespace TagSortOrders

template <>
struct SettingCoding<TagSortOrder> {
  static nlohmann::json encode(TagSortOrder value) { return std::string(TagSortOrders::rawValue(value)); }
  static std::optional<TagSortOrder> decode(const nlohmann::json& json) {
    if (!json.is_string()) return std::nullopt;
    return TagSortOrders::fromRawValue(json.get<std::string>());
  }
};

}  // namespace ravo
