#include <gtest/gtest.h>

#include "RavoNotesCore/Queries/TagSortOrder.h"

namespace ravo {
namespace {

TagNode node(std::string id, std::int64_t count, bool pinned = false, std::vector<TagNode> children = {}) {
  TagNode n;
  n.id = n.path = n.name = std::move(id);
  n.noteCount = count;
  n.isPinned = pinned;
  n.children = std::move(children);
  return n;
}

std::string order(const std::vector<TagNode>& nodes) {
  std::string out;
  for (const auto& n : nodes) {
    if (!out.empty()) out += ' ';
    out += n.id;
    if (!n.children.empty()) out += "(" + order(n.children) + ")";
  }
  return out;
}

TEST(TagSortOrderTest, LevelsAreSortedAndPinnedTopLevelTagsComeFirst) {
  std::vector<TagNode> tree = {
      node("a", 3, false, {node("a1", 1), node("a2", 4, true, {node("x", 1), node("y", 4)})}),
      node("b", 5),
      node("c", 3),
      node("p", 1, true),
      node("q", 50),
      node("r", 2, true),
  };
  struct Row {
    TagSortOrder sortOrder;
    const char* expected;
  };
  for (const auto& row : std::vector<Row>{
           {TagSortOrder::name, "p r a(a1 a2(x y)) b c q"},
           {TagSortOrder::noteCount, "r p q b a(a2(y x) a1) c"},
       }) {
    SCOPED_TRACE(std::string(TagSortOrders::rawValue(row.sortOrder)));
    EXPECT_EQ(order(TagSortOrders::sorted(row.sortOrder, tree)), row.expected);
  }
  EXPECT_TRUE(TagSortOrders::sorted(TagSortOrder::noteCount, {}).empty());
}

TEST(TagSortOrderTest, ParentIDsAreEveryNodeWithChildren) {
  EXPECT_TRUE(TagSortOrders::parentIDs({}).empty());
  std::vector<TagNode> chain = {node("a", 1, false, {node("b", 1, false, {node("c", 1)})}), node("d", 1)};
  EXPECT_EQ(TagSortOrders::parentIDs(chain), (std::set<std::string>{"a", "b"}));
}

TEST(TagSortOrderTest, RawValuesAndTheSettingKey) {
  EXPECT_EQ(TagSortOrders::fromRawValue("noteCount"), TagSortOrder::noteCount);
  EXPECT_EQ(TagSortOrders::fromRawValue("name"), TagSortOrder::name);
  EXPECT_EQ(TagSortOrders::fromRawValue("count"), std::nullopt);
  auto key = TagSortOrders::settingKey();
  EXPECT_EQ(key.name, "tagSortOrder");
  EXPECT_EQ(key.defaultValue, TagSortOrder::name);
  EXPECT_EQ(key.encode(TagSortOrder::noteCount), "\"noteCount\"");
  EXPECT_EQ(key.decode("\"noteCount\""), TagSortOrder::noteCount);
  EXPECT_EQ(key.decode("\"count\""), std::nullopt);
}

}  // namespace
}  // namespace ravo
