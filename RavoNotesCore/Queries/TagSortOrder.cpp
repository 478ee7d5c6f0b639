#include "RavoNotesCore/Queries/TagSortOrder.h"

#include <algorithm>

namespace ravo::TagSortOrders {

namespace {

void sortLevel(TagSortOrder order, std::vector<TagNode>& level) {
  for (auto& node : level) sortLevel(order, node.children);
  if (order == TagSortOrder::noteCount) {
    std::stable_sort(level.begin(), level.end(),
                     [](const TagNode& a, const TagNode& b) { return a.noteCount > b.noteCount; });
  }
}

void collectParents(const std::vector<TagNode>& nodes, std::set<std::string>& ids) {
  for (const auto& node : nodes) {
    if (node.children.empty()) continue;
    ids.insert(node.id);
    collectParents(node.children, ids);
  }
}

}  // namespace

std::string_view rawValue(TagSortOrder order) {
  return order == TagSortOrder::name ? "name" : "noteCount";
}

std::optional<TagSortOrder> fromRawValue(std::string_view raw) {
  if (raw == "name") return TagSortOrder::name;
  if (raw == "noteCount") return TagSortOrder::noteCount;
  return std::nullopt;
}

SettingKey<TagSortOrder> settingKey() {
  return {"tagSortOrder", TagSortOrder::name};
}

std::vector<TagNode> sorted(TagSortOrder order, std::vector<TagNode> nodes) {
  sortLevel(order, nodes);
  std::stable_partition(nodes.begin(), nodes.end(), [](const TagNode& node) { return node.isPinned; });
  return nodes;
}

std::set<std::string> parentIDs(const std::vector<TagNode>& nodes) {
  std::set<std::string> ids;
  collectParents(nodes, ids);
  return ids;
}

}  // namespace ravo::TagSortOrders
