#include <gtest/gtest.h>

#include "RavoNotesCore/Session/TitleChangeMonitor.h"
#include "TestSupport/ManualDebounceScheduler.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;
using testing::ManualDebounceScheduler;

struct Rewrite {
  std::string noteId;
  std::string previousTitle;
  std::set<std::string> skipping;
  friend bool operator==(const Rewrite&, const Rewrite&) = default;
};

class TitleChangeMonitorTest : public ::testing::Test {
 protected:
  TitleChangeMonitorTest() {
    monitor = TitleChangeMonitor::make(
        scheduler,
        [this](const std::string& id) -> std::optional<LinkTargetState> {
          auto found = texts.find(id);
          if (found == texts.end()) return std::nullopt;
          return LinkTargetState(found->second, Date{});
        },
        [this] { ++flushes; },
        [this](const std::string& id, const LinkTargetState& previous, const std::set<std::string>& skipping) {
          rewrites.push_back({id, previous.title, skipping});
          return answer;
        });
  }
  void commit(const std::string& id, const std::string& text) {
    texts[id] = text;
    monitor->sessionActivity(id, NoteSessionActivity::committed(text, Date{}));
  }

  std::shared_ptr<ManualDebounceScheduler> scheduler = std::make_shared<ManualDebounceScheduler>();
  std::map<std::string, std::string> texts = {{"a", "Alpha\nbody\n## Part"}, {"b", "Beta"}, {"c", "Gamma"}};
  std::vector<Rewrite> rewrites;
  int flushes = 0;
  bool answer = true;
  std::shared_ptr<TitleChangeMonitor> monitor;
};

TEST_F(TitleChangeMonitorTest, SettledChangesAskForOneRewriteWithTheTitleBeforeTheFirstChange) {
  monitor->watch({"a"});
  commit("a", "Alpha 2\nbody\n## Part");
  scheduler->advance(1s);
  commit("a", "Alpha 3\nbody\n## Part");
  EXPECT_TRUE(monitor->hasPendingRewrites());
  scheduler->advance(1499ms);
  EXPECT_TRUE(rewrites.empty());
  scheduler->advance(1ms);
  EXPECT_EQ(rewrites, (std::vector<Rewrite>{{"a", "Alpha", {}}}));
  EXPECT_FALSE(monitor->hasPendingRewrites());

  commit("a", "Alpha 3\nmore body\n## Part");
  scheduler->advance(2s);
  EXPECT_EQ(rewrites.size(), 1u) << "a body change schedules nothing";
}

TEST_F(TitleChangeMonitorTest, RetypingATitleOrHeadingKeepsTheLinkedState) {
  monitor->watch({"a"});
  commit("a", "\nbody\n## Part");
  commit("a", "Alpha\nbody\n## Part");
  scheduler->advance(2s);
  EXPECT_TRUE(rewrites.empty()) << "the one check finds the title as it was";

  commit("a", "Alpha\nbody\n## ");
  scheduler->advance(2s);
  ASSERT_EQ(rewrites.size(), 1u);
  commit("a", "Alpha\nbody\n## Part");
  scheduler->advance(2s);
  EXPECT_EQ(rewrites.size(), 1u) << "the emptied heading stayed in the linked state";
}

TEST_F(TitleChangeMonitorTest, ADeferredRewriteIsAskedAgainSkippingNotesBeingTypedIn) {
  monitor->watch({"a", "b"});
  commit("a", "Alpha 2\nbody\n## Part");
  answer = false;
  scheduler->advance(1400ms);
  monitor->sessionActivity("b", NoteSessionActivity::edited());
  scheduler->advance(100ms);
  ASSERT_EQ(rewrites.size(), 1u);
  EXPECT_EQ(rewrites.back().skipping, std::set<std::string>{"b"});
  for (int i = 0; i < 10; ++i) {
    scheduler->advance(300ms);
    monitor->sessionActivity("b", NoteSessionActivity::edited());
    scheduler->advance(200ms);
  }
  EXPECT_TRUE(rewrites.back().skipping.empty()) << "after 5 s of deferral nobody is skipped";
  EXPECT_EQ(rewrites[1].skipping, std::set<std::string>{"b"});
}

TEST_F(TitleChangeMonitorTest, RenamesByOtherWritersAndUnreadableNotesAskForNothing) {
  monitor->watch({"a", "b"});
  commit("a", "Alpha 2\nbody\n## Part");
  monitor->sessionActivity("a", NoteSessionActivity::externalChange("Alpha 2\nbody\n## Part", "Other\nbody", Date{}));
  EXPECT_FALSE(monitor->hasPendingRewrites());
  commit("b", "Beta 2");
  texts.erase("b");
  scheduler->advance(2s);
  EXPECT_TRUE(rewrites.empty());
}

TEST_F(TitleChangeMonitorTest, ClosingAndRunningPendingChecksNow) {
  monitor->watch({"a", "b", "c"});
  commit("c", "Gamma 2");
  commit("a", "Alpha 2");
  monitor->watch({"b"});  // "c" already waits; closing "a" keeps its check
  commit("b", "Beta 2");
  flushes = 0;
  monitor->runPendingNow();
  EXPECT_EQ(rewrites, (std::vector<Rewrite>{{"a", "Alpha", {}}, {"b", "Beta", {}}, {"c", "Gamma", {}}}));
  EXPECT_EQ(flushes, 4);
  monitor->watch({});
  scheduler->advance(2s);
  EXPECT_EQ(rewrites.size(), 3u) << "closed notes are no longer tracked";
}

}  // namespace
}  // namespace ravo
