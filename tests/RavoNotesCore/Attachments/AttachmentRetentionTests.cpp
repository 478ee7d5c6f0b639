#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "RavoNotesCore/Attachments/AttachmentRetention.h"
#include "RavoNotesCore/Attachments/Clipboard.h"

namespace ravo {
namespace {

using namespace std::chrono_literals;
using Clock = AttachmentRetention::Clock;

class FakeClipboard : public Clipboard {
 public:
  std::int64_t changeCount() const override { return count.load(); }
  std::atomic<std::int64_t> count{1};
};

const Clock::time_point kTen = Clock::time_point(std::chrono::seconds(1'800'000'000));

TEST(AttachmentRetentionTest, RetainCountsAndReleases) {
  AttachmentRetention retention;
  retention.release("n");  // never retained: nothing happens
  EXPECT_FALSE(retention.contains("n"));
  retention.retain("n");
  retention.retain("n");
  retention.release("n");
  EXPECT_TRUE(retention.contains("n"));
  retention.release("n");
  EXPECT_FALSE(retention.contains("n"));
  retention.retain("caf\xC3\xA9");
  EXPECT_TRUE(retention.contains("cafe\xCC\x81"));  // canonically equal ids
  EXPECT_FALSE(retention.contains("CAF\xC3\x89"));  // letter case matters
}

TEST(AttachmentRetentionTest, UnsettledHoldLastsTwentyFourHoursWhateverTheClipboardDoes) {
  AttachmentRetention retention;
  auto clipboard = std::make_shared<FakeClipboard>();
  retention.useClipboard(clipboard);
  retention.holdFiles({"Photo.JPG"}, "n", kTen);
  clipboard->count = 99;
  EXPECT_TRUE(retention.holds("photo.jpg", "n", kTen + 24h - 1min));
  EXPECT_FALSE(retention.holds("photo.jpg", "other", kTen));
  EXPECT_FALSE(retention.holds("photo.jpg", "n", kTen + 24h));
}

TEST(AttachmentRetentionTest, SettledHoldEndsWhenTheClipboardChanges) {
  AttachmentRetention retention;
  auto clipboard = std::make_shared<FakeClipboard>();
  retention.useClipboard(clipboard);
  retention.holdFiles({"a.png", "b.png"}, "n", kTen);
  retention.settleHeldFiles();
  EXPECT_TRUE(retention.holds("a.png", "n", kTen + 1h));
  clipboard->count = 2;
  EXPECT_FALSE(retention.holds("a.png", "n", kTen + 1h));
  EXPECT_FALSE(retention.holds("b.png", "n", kTen + 1h));

  // Holding again restarts the time and forgets the old token.
  retention.holdFiles({"a.png"}, "n", kTen + 2h);
  clipboard->count = 3;
  EXPECT_TRUE(retention.holds("a.png", "n", kTen + 25h));
  retention.settleHeldFiles();
  EXPECT_TRUE(retention.holds("a.png", "n", kTen + 25h));
  clipboard->count = 4;
  EXPECT_FALSE(retention.holds("a.png", "n", kTen + 25h));
}

TEST(AttachmentRetentionTest, WithoutATokenOnlyExpiryEndsAHold) {
  AttachmentRetention retention;
  retention.holdFiles({"a.png"}, "n", kTen);
  retention.settleHeldFiles();
  EXPECT_TRUE(retention.holds("A.PNG", "n", kTen + 23h));
  EXPECT_FALSE(retention.holds("A.PNG", "n", kTen + 24h));
}

TEST(AttachmentRetentionTest, SafeFromManyThreads) {
  AttachmentRetention retention;
  auto clipboard = std::make_shared<FakeClipboard>();
  retention.useClipboard(clipboard);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        retention.retain("n");
        retention.holdFiles({"f" + std::to_string(i % 7)}, "n" + std::to_string(t), kTen);
        retention.settleHeldFiles();
        (void)retention.holds("f1", "n0", kTen);
        clipboard->count += 1;
        retention.release("n");
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(retention.contains("n"));
}

}  // namespace
}  // namespace ravo
