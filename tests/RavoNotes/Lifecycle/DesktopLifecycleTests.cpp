// The desktop's lock signals on a private bus: this test plays logind and
// the screen savers on the session bus of its own dbus-run-session.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "RavoNotes/Lifecycle/DesktopIdleTime.h"
#include "RavoNotes/Lifecycle/DesktopLifecycle.h"

namespace ravo {
namespace {

constexpr const char* sessionPath = "/org/freedesktop/login1/session/c7";
constexpr const char* managerXml =
    "<node><interface name='org.freedesktop.login1.Manager'>"
    "<method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>"
    "</interface></node>";

void spin(std::chrono::milliseconds span = std::chrono::milliseconds(150)) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, false)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A fresh connection of its own to the session bus.
GDBusConnection* connect() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr) return nullptr;
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  return bus;
}

void own(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", name, 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  ASSERT_NE(reply, nullptr) << name;
  g_variant_unref(reply);
}

class DesktopLifecycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop_ = connect();
    listener_ = connect();
    impostor_ = connect();
    if (desktop_ == nullptr || listener_ == nullptr || impostor_ == nullptr) GTEST_SKIP() << "no session bus";
    for (const char* name : {"org.freedesktop.login1", "org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
      own(desktop_, name);
    }
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(managerXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation,
           gpointer) { g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", sessionPath)); },
        nullptr,
        nullptr,
        {}};
    registration_ = g_dbus_connection_register_object(desktop_, "/org/freedesktop/login1", info->interfaces[0], &vtable,
                                                      nullptr, nullptr, nullptr);
    g_dbus_node_info_unref(info);
  }

  void TearDown() override {
    if (registration_ != 0) g_dbus_connection_unregister_object(desktop_, registration_);
    for (GDBusConnection* bus : {desktop_, listener_, impostor_}) {
      if (bus != nullptr) g_object_unref(bus);
    }
  }

  void emit(GDBusConnection* from, const char* path, const char* interface, const char* member, GVariant* body) {
    g_dbus_connection_emit_signal(from, nullptr, path, interface, member, body, nullptr);
    g_dbus_connection_flush_sync(from, nullptr, nullptr);
    spin();
  }

  GDBusConnection* desktop_ = nullptr;
  GDBusConnection* listener_ = nullptr;
  GDBusConnection* impostor_ = nullptr;
  guint registration_ = 0;
};

GVariant* activeChanged(bool active) {
  GVariantBuilder changed;
  g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&changed, "{sv}", "Active", g_variant_new_boolean(active));
  return g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, nullptr);
}

TEST_F(DesktopLifecycleTest, SleepScreenLocksAndSessionSwitchesLockOnlyWhenTheRealServiceSaysSo) {
  DesktopLifecycleSource source(listener_, listener_);
  int locks = 0;
  auto observation = source.observe([&](VaultLifecycleEvent event) {
    EXPECT_EQ(event, VaultLifecycleEvent::deviceLocked);
    ++locks;
  });
  spin();  // the session is looked up

  struct Case {
    std::string name;
    bool impostor;
    const char* path;
    const char* interface;
    const char* member;
    GVariant* body;
    int locks;
  };
  const char* manager = "/org/freedesktop/login1";
  const Case cases[] = {
      {"going to sleep", false, manager, "org.freedesktop.login1.Manager", "PrepareForSleep",
       g_variant_new("(b)", TRUE), 1},
      {"waking up", false, manager, "org.freedesktop.login1.Manager", "PrepareForSleep", g_variant_new("(b)", FALSE),
       0},
      {"screen saver on", false, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
       g_variant_new("(b)", TRUE), 1},
      {"screen saver off", false, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
       g_variant_new("(b)", FALSE), 0},
      {"GNOME screen saver on", false, "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver", "ActiveChanged",
       g_variant_new("(b)", TRUE), 1},
      {"our session locked", false, sessionPath, "org.freedesktop.login1.Session", "Lock", nullptr, 1},
      {"another session locked", false, "/org/freedesktop/login1/session/c9", "org.freedesktop.login1.Session", "Lock",
       nullptr, 0},
      {"switched away", false, sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
       activeChanged(false), 1},
      {"switched back", false, sessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", activeChanged(true),
       0},
      {"a fake sleep from another program", true, manager, "org.freedesktop.login1.Manager", "PrepareForSleep",
       g_variant_new("(b)", TRUE), 0},
      {"a fake screen saver", true, "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
       g_variant_new("(b)", TRUE), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    locks = 0;
    emit(c.impostor ? impostor_ : desktop_, c.path, c.interface, c.member, c.body);
    EXPECT_EQ(locks, c.locks);
  }

  observation.reset();
  locks = 0;
  emit(desktop_, manager, "org.freedesktop.login1.Manager", "PrepareForSleep", g_variant_new("(b)", TRUE));
  EXPECT_EQ(locks, 0) << "a dropped observation hears nothing";
}

TEST_F(DesktopLifecycleTest, IdleTimeComesFromTheDesktopsMonitorElseFromTheFallback) {
  DesktopIdleTime idle(listener_);
  EXPECT_EQ(idle.seconds(), std::nullopt) << "no monitor on the bus yet";
  EXPECT_EQ(idle.secondsOr([] { return 7.0; }), 7.0);

  own(desktop_, "org.gnome.Mutter.IdleMonitor");
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(
      "<node><interface name='org.gnome.Mutter.IdleMonitor'>"
      "<method name='GetIdletime'><arg type='t' direction='out'/></method></interface></node>",
      nullptr);
  static const GDBusInterfaceVTable vtable = {
      [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
         GDBusMethodInvocation* invocation,
         gpointer) { g_dbus_method_invocation_return_value(invocation, g_variant_new("(t)", guint64{93500})); },
      nullptr,
      nullptr,
      {}};
  const guint monitor = g_dbus_connection_register_object(desktop_, "/org/gnome/Mutter/IdleMonitor/Core",
                                                          info->interfaces[0], &vtable, nullptr, nullptr, nullptr);
  g_dbus_node_info_unref(info);
  // The monitor answers on this thread's main loop while the call waits.
  std::optional<double> measured;
  std::atomic<bool> finished{false};
  std::thread caller([&] {
    measured = idle.seconds();
    finished = true;
  });
  while (!finished) {
    if (!g_main_context_iteration(nullptr, false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  caller.join();
  EXPECT_EQ(measured, 93.5);
  g_dbus_connection_unregister_object(desktop_, monitor);
}

}  // namespace
}  // namespace ravo
