#include "RavoNotes/Lifecycle/DesktopIdleTime.h"

#include <gio/gio.h>

namespace ravo {
namespace {

constexpr int callTimeoutMs = 250;  // a slow monitor must not stall the main loop

}  // namespace

DesktopIdleTime::DesktopIdleTime() : bus_(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {}

DesktopIdleTime::DesktopIdleTime(GDBusConnection* sessionBus)
    : bus_(sessionBus ? G_DBUS_CONNECTION(g_object_ref(sessionBus)) : nullptr) {}

DesktopIdleTime::~DesktopIdleTime() {
  if (bus_ != nullptr) g_object_unref(bus_);
}

std::optional<double> DesktopIdleTime::seconds() const {
  if (bus_ == nullptr) return std::nullopt;
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core", "org.gnome.Mutter.IdleMonitor",
      "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, callTimeoutMs, nullptr, nullptr);
  if (reply == nullptr) return std::nullopt;
  guint64 milliseconds = 0;
  g_variant_get(reply, "(t)", &milliseconds);
  g_variant_unref(reply);
  return static_cast<double>(milliseconds) / 1000.0;
}

double DesktopIdleTime::secondsOr(const std::function<double()>& fallback) const {
  if (const std::optional<double> desktop = seconds()) return *desktop;
  return fallback ? fallback() : 0.0;
}

}  // namespace ravo
