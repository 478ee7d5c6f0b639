#include "RavoNotes/Lifecycle/DesktopLifecycle.h"

#include <gio/gio.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "RavoNotesCore/Support/Log.h"

namespace ravo {
namespace {

constexpr const char* login1Name = "org.freedesktop.login1";
constexpr const char* login1Path = "/org/freedesktop/login1";
constexpr const char* login1Manager = "org.freedesktop.login1.Manager";
constexpr const char* login1Session = "org.freedesktop.login1.Session";

struct ScreenSaver {
  const char* name;
  const char* path;
  const char* interface;
};
constexpr ScreenSaver screenSavers[] = {
    {"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver"},
    {"org.gnome.ScreenSaver", "/org/gnome/ScreenSaver", "org.gnome.ScreenSaver"},
};

GDBusConnection* busOrNull(GBusType type) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(type, nullptr, &error);
  if (bus == nullptr) {
    log::Logger("app").info(std::string("desktop lock signals not watched: ") + (error ? error->message : "no bus"));
    g_clear_error(&error);
  }
  return bus;
}

// One observation: its signal subscriptions and the handler they call. The
// watches hold it through a pointer that lives exactly as long as they do.
class DesktopObservation final : public VaultLifecycleObservation {
 public:
  DesktopObservation(GDBusConnection* systemBus, GDBusConnection* sessionBus, VaultLifecycleSource::Handler handler)
      : handler_(std::move(handler)),
        systemBus_(systemBus ? G_DBUS_CONNECTION(g_object_ref(systemBus)) : nullptr),
        sessionBus_(sessionBus ? G_DBUS_CONNECTION(g_object_ref(sessionBus)) : nullptr),
        cancellable_(g_cancellable_new()) {
    if (systemBus_ != nullptr) {
      watch(systemBus_, login1Name, login1Manager, "PrepareForSleep", login1Path, &DesktopObservation::onSleep);
      findSession();
    }
    if (sessionBus_ != nullptr) {
      for (const ScreenSaver& saver : screenSavers) {
        watch(sessionBus_, saver.name, saver.interface, "ActiveChanged", saver.path,
              &DesktopObservation::onScreenSaver);
      }
    }
  }

  ~DesktopObservation() override {
    g_cancellable_cancel(cancellable_);
    for (const auto& [bus, id] : subscriptions_) g_dbus_connection_signal_unsubscribe(bus, id);
    g_object_unref(cancellable_);
    if (systemBus_ != nullptr) g_object_unref(systemBus_);
    if (sessionBus_ != nullptr) g_object_unref(sessionBus_);
  }

 private:
  using Reaction = void (DesktopObservation::*)(const gchar* member, GVariant* parameters);
  struct Watch {
    DesktopObservation* self;
    Reaction reaction;
  };

  void watch(GDBusConnection* bus, const char* sender, const char* interface, const char* member, const char* path,
             Reaction reaction) {
    auto* watch = new Watch{this, reaction};
    const guint id = g_dbus_connection_signal_subscribe(
        bus, sender, interface, member, path, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal, GVariant* parameters,
           gpointer data) {
          auto* w = static_cast<Watch*>(data);
          (w->self->*(w->reaction))(signal, parameters);
        },
        watch, [](gpointer data) { delete static_cast<Watch*>(data); });
    subscriptions_.emplace_back(bus, id);
  }

  void deviceLocked() {
    try {
      handler_(VaultLifecycleEvent::deviceLocked);
    } catch (const std::exception& error) {
      log::Logger("app").error(std::string("a lock handler failed: ") + error.what());
    }
  }

  void onSleep(const gchar*, GVariant* parameters) {
    gboolean sleeping = FALSE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &sleeping);
    if (sleeping) deviceLocked();
  }

  void onScreenSaver(const gchar*, GVariant* parameters) {
    gboolean active = FALSE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &active);
    if (active) deviceLocked();
  }

  void onSessionSignal(const gchar* member, GVariant* parameters) {
    if (g_strcmp0(member, "Lock") == 0) {
      deviceLocked();
      return;
    }
    // PropertiesChanged(s interface, a{sv} changed, as invalidated)
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)"))) return;
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    gboolean active = TRUE;
    if (g_strcmp0(interface, login1Session) == 0 && g_variant_lookup(changed, "Active", "b", &active) && !active) {
      deviceLocked();
    }
    g_variant_unref(changed);
  }

  // This process's login session, then its Lock signal and Active property.
  void findSession() {
    g_dbus_connection_call(
        systemBus_, login1Name, login1Path, login1Manager, "GetSessionByPID",
        g_variant_new("(u)", static_cast<guint32>(::getpid())), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        cancellable_,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          GError* error = nullptr;
          GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          if (reply == nullptr) {
            // Cancelled: the observation is gone and `data` with it.
            const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
            if (!cancelled) log::Logger("app").info("no login session to watch for screen locks");
            g_clear_error(&error);
            return;
          }
          const gchar* path = nullptr;
          g_variant_get(reply, "(&o)", &path);
          auto* self = static_cast<DesktopObservation*>(data);
          self->watch(self->systemBus_, login1Name, login1Session, "Lock", path, &DesktopObservation::onSessionSignal);
          self->watch(self->systemBus_, login1Name, "org.freedesktop.DBus.Properties", "PropertiesChanged", path,
                      &DesktopObservation::onSessionSignal);
          g_variant_unref(reply);
        },
        this);
  }

  VaultLifecycleSource::Handler handler_;
  GDBusConnection* systemBus_;
  GDBusConnection* sessionBus_;
  GCancellable* cancellable_;
  std::vector<std::pair<GDBusConnection*, guint>> subscriptions_;
};

}  // namespace

DesktopLifecycleSource::DesktopLifecycleSource()
    : systemBus_(busOrNull(G_BUS_TYPE_SYSTEM)), sessionBus_(busOrNull(G_BUS_TYPE_SESSION)) {}

DesktopLifecycleSource::DesktopLifecycleSource(GDBusConnection* systemBus, GDBusConnection* sessionBus)
    : systemBus_(systemBus ? G_DBUS_CONNECTION(g_object_ref(systemBus)) : nullptr),
      sessionBus_(sessionBus ? G_DBUS_CONNECTION(g_object_ref(sessionBus)) : nullptr) {}

DesktopLifecycleSource::~DesktopLifecycleSource() {
  if (systemBus_ != nullptr) g_object_unref(systemBus_);
  if (sessionBus_ != nullptr) g_object_unref(sessionBus_);
}

std::unique_ptr<VaultLifecycleObservation> DesktopLifecycleSource::observe(Handler handler) {
  return std::make_unique<DesktopObservation>(systemBus_, sessionBus_, std::move(handler));
}

}  // namespace ravo
