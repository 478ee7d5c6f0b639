#include <gtest/gtest.h>

#include "RavoNotes/AppLock/AppLockWindowScrubber.h"

namespace ravo {
namespace {

class Window final : public TitledWindow {
 public:
  explicit Window(std::string title) : title_(std::move(title)) {}
  std::string title() const override { return title_; }
  void setTitle(const std::string& title) override { title_ = title; }

 private:
  std::string title_;
};

TEST(AppLockWindowScrubberTests, ScrubsTitlesAndRestoresOnlyWhatTheLockChanged) {
  auto diary = std::make_shared<Window>("Diary");
  auto empty = std::make_shared<Window>("");
  auto renamed = std::make_shared<Window>("Groceries");
  auto closed = std::make_shared<Window>("Secret plans");
  AppLockWindowScrubber scrubber;
  scrubber.scrub({diary, empty, renamed, closed});
  for (const auto& window : {diary, empty, renamed, closed}) EXPECT_EQ(window->title(), "Ravo Notes");
  scrubber.scrub({diary});
  EXPECT_EQ(diary->title(), "Ravo Notes");

  renamed->setTitle("Shopping");  // the application renamed it while locked
  closed.reset();
  auto openedWhileLocked = std::make_shared<Window>("Ravo Notes");
  scrubber.restore();
  EXPECT_EQ(diary->title(), "Diary") << "scrubbing twice keeps the title from before the first time";
  EXPECT_EQ(empty->title(), "");
  EXPECT_EQ(renamed->title(), "Shopping");
  EXPECT_EQ(openedWhileLocked->title(), "Ravo Notes");
  EXPECT_FALSE(scrubber.isHolding()) << "the closed window is forgotten";

  scrubber.restore();
  EXPECT_EQ(diary->title(), "Diary") << "restoring with nothing saved does nothing";
}

}  // namespace
}  // namespace ravo
