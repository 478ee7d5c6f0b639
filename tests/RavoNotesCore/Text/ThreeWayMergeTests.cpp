#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "RavoNotesCore/Text/ThreeWayMerge.h"

namespace ravo {
namespace {

std::string lines(const std::vector<std::string>& parts) {
  std::string text;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) text += '\n';
    text += parts[i];
  }
  return text;
}

std::vector<std::string> numbered(int count) {
  std::vector<std::string> parts;
  for (int i = 1; i <= count; ++i) parts.push_back("line " + std::to_string(i));
  return parts;
}

std::vector<std::string> with(std::vector<std::string> parts, std::size_t index, std::string value) {
  parts[index] = std::move(value);
  return parts;
}

TEST(ThreeWayMergeTest, CasesGiveTheExpectedResult) {
  const auto twenty = numbered(20);
  const auto five = numbered(5);
  auto inserted = [](std::vector<std::string> parts, std::size_t at, std::string value) {
    parts.insert(parts.begin() + static_cast<std::ptrdiff_t>(at), std::move(value));
    return parts;
  };
  auto erased = [](std::vector<std::string> parts, std::size_t at) {
    parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(at));
    return parts;
  };
  struct Case {
    const char* name;
    std::string base, local, remote;
    MergeResult expected;
  };
  const std::vector<Case> cases = {
      {"all identical", "a\nb", "a\nb", "a\nb", MergeResult::clean("a\nb")},
      {"only remote changed, kept byte for byte", "a\nb", "a\nb", "a\r\nB", MergeResult::clean("a\r\nB")},
      {"only local changed, no final LF", "a\nb\n", "a\nc", "a\nb\n", MergeResult::clean("a\nc")},
      {"same change on both sides", "a\nb\nc", "a\nX\nc\nd", "a\nX\nc\nd", MergeResult::clean("a\nX\nc\nd")},
      {"far apart edits", lines(twenty), lines(with(twenty, 1, "L")), lines(with(twenty, 9, "R")),
       MergeResult::clean(lines(with(with(twenty, 1, "L"), 9, "R")))},
      {"neighbouring edits", lines(twenty), lines(with(twenty, 1, "L")), lines(with(twenty, 2, "R")),
       MergeResult::conflict()},
      {"different inserts at one place", lines(five), lines(inserted(five, 2, "L")), lines(inserted(five, 2, "R")),
       MergeResult::conflict()},
      {"insert and unrelated delete", lines(five), lines(inserted(five, 1, "L")), lines(erased(five, 4)),
       MergeResult::clean(lines(erased(inserted(five, 1, "L"), 5)))},
      {"both delete the same line", lines(five), lines(erased(five, 2)), lines(erased(five, 2)),
       MergeResult::clean(lines(erased(five, 2)))},
      {"delete against edit", lines(five), lines(erased(five, 2)), lines(with(five, 2, "R")), MergeResult::conflict()},
      {"final LF added beside an edit", "a\nb\nc\nd", "a\nb\nc\nd\n", "A\nb\nc\nd", MergeResult::clean("A\nb\nc\nd\n")},
      {"CR makes lines differ; join is LF", "a\r\nb\r\nc\r\nd", "a\nb\r\nc\r\nd", "a\r\nb\r\nc\r\nD",
       MergeResult::clean("a\nb\r\nc\r\nD")},
      {"CR-only text is one line", "a\rb\rc", "x\rb\rc", "a\rb\ry", MergeResult::conflict()},
      {"empty base, different texts", "", "local", "remote", MergeResult::conflict()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ThreeWayMerge::merge(c.base, c.local, c.remote), c.expected);
  }
}

// Two sides edit random lines of a long note, always at least one untouched
// line apart; the merge must hold both sides' edits.
TEST(ThreeWayMergeTest, SeparatedRandomEditsAlwaysMergeToBothSides) {
  std::mt19937 random(17);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const auto base = numbered(60);
    std::vector<std::string> local;
    std::vector<std::string> remote;
    std::vector<std::string> expected;
    int lastEditor = -1;  // 0 local, 1 remote
    std::size_t lastEditAt = 0;
    for (std::size_t i = 0; i < base.size(); ++i) {
      int editor = static_cast<int>(random() % 4);  // 2, 3: untouched
      if (editor < 2 && lastEditor >= 0 && lastEditor != editor && i - lastEditAt < 2) editor = 2;
      const int kind = static_cast<int>(random() % 3);  // change, delete, insert before
      if (editor >= 2) {
        local.push_back(base[i]);
        remote.push_back(base[i]);
        expected.push_back(base[i]);
        continue;
      }
      lastEditor = editor;
      lastEditAt = i;
      auto& edited = editor == 0 ? local : remote;
      auto& other = editor == 0 ? remote : local;
      const std::string fresh = (editor == 0 ? "L" : "R") + std::to_string(i);
      other.push_back(base[i]);
      if (kind == 0) {
        edited.push_back(fresh);
        expected.push_back(fresh);
      } else if (kind == 2) {
        edited.push_back(fresh);
        edited.push_back(base[i]);
        expected.push_back(fresh);
        expected.push_back(base[i]);
      }
    }
    EXPECT_EQ(ThreeWayMerge::merge(lines(base), lines(local), lines(remote)), MergeResult::clean(lines(expected)));
  }
}

// Ten base lines stay in local between 1100 inserted lines on either side:
// within the limit they would match and the remote edit would merge; the
// search gives up at 2000 edits, so the region counts as changed as a whole.
TEST(ThreeWayMergeTest, BeyondTheEditLimitAnyOtherChangeInsideConflicts) {
  const std::vector<std::string> kept = numbered(10);
  std::vector<std::string> base = {"head"};
  base.insert(base.end(), kept.begin(), kept.end());
  base.push_back("tail");
  auto build = [&](int insertedEachSide) {
    std::vector<std::string> local = {"head"};
    for (int i = 0; i < insertedEachSide; ++i) local.push_back("x" + std::to_string(i));
    local.insert(local.end(), kept.begin(), kept.end());
    for (int i = 0; i < insertedEachSide; ++i) local.push_back("y" + std::to_string(i));
    local.push_back("tail");
    return local;
  };
  const auto remote = with(base, 5, "remote");
  EXPECT_TRUE(ThreeWayMerge::merge(lines(base), lines(build(900)), lines(remote)).isClean());
  EXPECT_EQ(ThreeWayMerge::merge(lines(base), lines(build(1100)), lines(remote)), MergeResult::conflict());
}

TEST(ThreeWayMergeTest, ChangeSetIsOneReplacementThatNeverSplitsAPair) {
  using S = ChangeSet::Section;
  struct Case {
    const char* name;
    std::string from, to;
    ChangeSet expected;
  };
  const std::vector<Case> cases = {
      {"empty to empty", "", "", ChangeSet{}},
      {"equal", "abc", "abc", ChangeSet({S::retain(3)})},
      {"append", "ab", "abc", ChangeSet({S::retain(2), S::replace(0, "c")})},
      {"clear", "abc", "", ChangeSet({S::replace(3, "")})},
      {"middle", "abXcd", "abYYcd", ChangeSet({S::retain(2), S::replace(1, "YY"), S::retain(2)})},
      // U+1F600 and U+1F601 share the high surrogate.
      {"low half differs", "a\U0001F600b", "a\U0001F601b",
       ChangeSet({S::retain(1), S::replace(2, "\U0001F601"), S::retain(1)})},
      // U+10400 and U+1F400 share the low surrogate.
      {"high half differs", "a\U00010400b", "a\U0001F400b",
       ChangeSet({S::retain(1), S::replace(2, "\U0001F400"), S::retain(1)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChangeSet change = ThreeWayMerge::changeSet(c.from, c.to);
    EXPECT_EQ(change, c.expected);
    EXPECT_EQ(change.apply(c.from), c.to);
  }
}

}  // namespace
}  // namespace ravo
