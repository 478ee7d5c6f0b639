// A real window behind the application lock, under a virtual display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "RavoNotes/AppLock/AppLock.h"
#include "RavoNotes/AppLockView/AppLockGate.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "TestSupport/ManualDebounceScheduler.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo {
namespace {

using Outcome = AuthenticationOutcome;

// Prompts wait until the test answers them.
class ScriptedAuthenticator final : public AppAuthenticator {
 public:
  bool canAuthenticate() override { return true; }
  void authenticate(const std::string&, Completion done) override { pending = std::move(done); }
  void cancel() override {
    if (pending) std::exchange(pending, nullptr)(Outcome::cancelled);
  }
  void answer(Outcome outcome) {
    ASSERT_TRUE(pending) << "no prompt is open";
    std::exchange(pending, nullptr)(outcome);
  }
  Completion pending;
};

// Runs the main loop for a while, so layout and a frame happen.
void settle() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, false)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// The gate as drawn, as RGBA rows; also written as a PNG next to the test's
// files (and to $RAVONOTES_TEST_SCREENSHOTS when set, to look at).
std::vector<unsigned char> screenshot(Gtk::Widget& widget, const std::filesystem::path& png) {
  settle();
  GtkWidget* native = GTK_WIDGET(widget.get_root()->gobj());
  const int width = widget.get_width();
  const int height = widget.get_height();
  EXPECT_GT(width, 0);
  EXPECT_GT(height, 0);
  GdkPaintable* paintable = gtk_widget_paintable_new(widget.gobj());
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
  EXPECT_NE(node, nullptr) << "nothing was drawn";
  if (node != nullptr) {
    GdkTexture* texture = gsk_renderer_render_texture(gtk_native_get_renderer(GTK_NATIVE(native)), node, nullptr);
    gdk_texture_save_to_png(texture, png.c_str());
    if (const char* keep = std::getenv("RAVONOTES_TEST_SCREENSHOTS")) {
      gdk_texture_save_to_png(texture, (std::filesystem::path(keep) / png.filename()).c_str());
    }
    gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
    g_object_unref(texture);
    gsk_render_node_unref(node);
  }
  g_object_unref(paintable);
  return pixels;
}

bool isBlank(const std::vector<unsigned char>& pixels) {
  for (std::size_t i = 4; i < pixels.size(); i += 4) {
    if (!std::equal(pixels.begin(), pixels.begin() + 4, pixels.begin() + static_cast<std::ptrdiff_t>(i))) return false;
  }
  return true;
}

class AppLockGateTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gtk_init();
    Gtk::init_gtkmm_internals();
  }

  AppLockGateTest() {
    settings_.setAppLockEnabled(true);
    auto authenticator = std::make_unique<ScriptedAuthenticator>();
    auth_ = authenticator.get();
    lock_ = AppLock::create({settings_, std::move(authenticator), clock_, [] { return 0.0; }, [] { return true; }});
  }

  // The automatic prompt is queued on the main loop's clock.
  void runDueWork() { clock_->advance(std::chrono::nanoseconds(0)); }

  testing::TemporaryDirectory folder_;
  AppDatabase database_ = AppDatabase::inMemory();
  Settings settings_{database_};
  std::shared_ptr<testing::ManualDebounceScheduler> clock_ = std::make_shared<testing::ManualDebounceScheduler>();
  ScriptedAuthenticator* auth_ = nullptr;
  std::shared_ptr<AppLock> lock_;
};

TEST_F(AppLockGateTest, AGatedWindowShowsOnlyTheLockScreenWhileLockedAndItsContentOnceUnlocked) {
  int built = 0;
  bool contentDestroyed = false;
  Gtk::Window window;
  window.set_title("Secret meeting notes");
  window.set_default_size(640, 420);
  auto* gate = Gtk::make_managed<AppLockGate>(lock_, [&]() -> Gtk::Widget* {
    ++built;
    auto* content = Gtk::make_managed<Gtk::Label>("Secret meeting notes: the launch moves to May");
    content->signal_destroy().connect([&] { contentDestroyed = true; });
    return content;
  });
  window.set_child(*gate);
  window.present();
  settle();

  EXPECT_EQ(window.get_title(), "Ravo Notes") << "a gated window's title tells nothing";
  EXPECT_EQ(built, 0) << "no content is built while locked";
  EXPECT_EQ(gate->content(), nullptr);
  runDueWork();
  ASSERT_TRUE(auth_->pending) << "showing the lock screen prompts by itself";
  EXPECT_FALSE(gate->lockScreen().unlockButton().get_sensitive()) << "no second prompt while one is open";

  auth_->answer(Outcome::failed);
  settle();
  EXPECT_TRUE(gate->lockScreen().noticeLabel().get_visible());
  EXPECT_EQ(gate->lockScreen().noticeLabel().get_text(), AppLock::failedNotice);
  EXPECT_TRUE(gate->lockScreen().unlockButton().get_sensitive());
  const auto locked = screenshot(*gate, folder_ / "locked.png");

  g_signal_emit_by_name(gate->lockScreen().unlockButton().gobj(), "clicked");
  ASSERT_TRUE(auth_->pending);
  auth_->answer(Outcome::succeeded);
  settle();
  EXPECT_EQ(built, 1);
  ASSERT_NE(gate->content(), nullptr);
  EXPECT_EQ(gate->get_visible_child(), gate->content());
  const auto unlocked = screenshot(*gate, folder_ / "unlocked.png");

  EXPECT_FALSE(isBlank(locked));
  EXPECT_FALSE(isBlank(unlocked));
  EXPECT_NE(locked, unlocked);

  lock_->lockNow();
  settle();
  EXPECT_TRUE(contentDestroyed) << "locking destroys the content, not just hides it";
  EXPECT_EQ(gate->content(), nullptr);
  EXPECT_EQ(gate->get_visible_child(), &gate->lockScreen());
  EXPECT_EQ(window.get_title(), "Ravo Notes");
  window.destroy();
  settle();
}

}  // namespace
}  // namespace ravo
