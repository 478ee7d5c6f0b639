#include "RavoNotes/SystemAuth/PolkitAuthenticator.h"

#include <gio/gio.h>
#include <unistd.h>

#include "RavoNotesCore/Support/Log.h"

namespace ravo {
namespace {

constexpr const char* authorityName = "org.freedesktop.PolicyKit1";
constexpr const char* authorityPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* authorityInterface = "org.freedesktop.PolicyKit1.Authority";
constexpr guint32 allowUserInteraction = 1;
constexpr int noTimeout = G_MAXINT;  // the person may take their time

const log::Logger& authLog() {
  static const log::Logger logger("app");
  return logger;
}

// What polkit's error means for the lock: our own cancellation is cancelled,
// a missing service, action or agent is unavailable, anything else failed.
AuthenticationOutcome outcomeOf(const GError* error) {
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return AuthenticationOutcome::cancelled;
  gchar* remote = g_dbus_error_get_remote_error(error);
  const std::string name = remote ? remote : "";
  g_free(remote);
  if (name == "org.freedesktop.PolicyKit1.Error.Cancelled") return AuthenticationOutcome::cancelled;
  if (name == "org.freedesktop.DBus.Error.ServiceUnknown" || name == "org.freedesktop.DBus.Error.NameHasNoOwner" ||
      name == "org.freedesktop.DBus.Error.UnknownMethod" || name == "org.freedesktop.DBus.Error.UnknownObject" ||
      name == "org.freedesktop.PolicyKit1.Error.Failed" || name == "org.freedesktop.PolicyKit1.Error.NotSupported") {
    return AuthenticationOutcome::unavailable;
  }
  return AuthenticationOutcome::failed;
}

}  // namespace

// One open check. The call's callback holds it; cancel() and the
// destructor reach it through pending_.
struct PolkitAuthenticator::Pending {
  Completion done;
  std::string cancellationId;
  GCancellable* cancellable = g_cancellable_new();
  ~Pending() { g_object_unref(cancellable); }
  void finish(AuthenticationOutcome outcome) {
    if (!done) return;
    auto completion = std::move(done);
    done = nullptr;
    completion(outcome);
  }
};

std::string PolkitAuthenticator::actionFor(const std::string& bundleIdentifier) {
  return bundleIdentifier + ".unlock";
}

PolkitAuthenticator::PolkitAuthenticator(std::string actionId) : actionId_(std::move(actionId)) {
  GError* error = nullptr;
  bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  if (bus_ == nullptr) {
    authLog().info(std::string("no system bus for the owner check: ") + (error ? error->message : ""));
    g_clear_error(&error);
  }
}

PolkitAuthenticator::PolkitAuthenticator(GDBusConnection* bus, std::string actionId)
    : bus_(bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr), actionId_(std::move(actionId)) {}

PolkitAuthenticator::~PolkitAuthenticator() {
  if (pending_) {
    g_cancellable_cancel(pending_->cancellable);
    pending_->done = nullptr;  // nobody is left to tell
  }
  if (bus_ != nullptr) g_object_unref(bus_);
}

bool PolkitAuthenticator::canAuthenticate() {
  if (bus_ == nullptr) return false;
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", authorityName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
  if (reply == nullptr) return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned;
}

void PolkitAuthenticator::authenticate(const std::string& reason, Completion done) {
  (void)reason;  // polkit shows the action's own message; it cannot be set by an unprivileged caller
  if (bus_ == nullptr || pending_) {
    done(bus_ == nullptr ? AuthenticationOutcome::unavailable : AuthenticationOutcome::failed);
    return;
  }
  auto pending = std::make_shared<Pending>();
  // The destructor silences a check still open, so `this` outlives every call.
  pending->done = [this, check = pending.get(), done = std::move(done)](AuthenticationOutcome outcome) {
    if (pending_.get() == check) pending_.reset();
    done(outcome);
  };
  pending->cancellationId = "ravo-" + std::to_string(::getpid()) + "-" + std::to_string(++nextCheck_);
  pending_ = pending;

  // The subject is this connection's unique name: polkit resolves it to our
  // process and session itself, so nothing here can be forged by us.
  GVariantBuilder subjectDetails;
  g_variant_builder_init(&subjectDetails, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&subjectDetails, "{sv}", "name", g_variant_new_string(g_dbus_connection_get_unique_name(bus_)));
  GVariantBuilder details;
  g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
  GVariant* arguments = g_variant_new("((sa{sv})sa{ss}us)", "system-bus-name", &subjectDetails, actionId_.c_str(),
                                      &details, allowUserInteraction, pending->cancellationId.c_str());

  auto* holder = new std::shared_ptr<Pending>(pending);
  g_dbus_connection_call(
      bus_, authorityName, authorityPath, authorityInterface, "CheckAuthorization", arguments,
      G_VARIANT_TYPE("((bba{ss}))"), G_DBUS_CALL_FLAGS_NONE, noTimeout, pending->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::shared_ptr<Pending>> held(static_cast<std::shared_ptr<Pending>*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        AuthenticationOutcome outcome = AuthenticationOutcome::failed;
        if (reply == nullptr) {
          outcome = outcomeOf(error);
          g_clear_error(&error);
        } else {
          gboolean authorized = FALSE;
          gboolean challenge = FALSE;
          GVariant* resultDetails = nullptr;
          g_variant_get(reply, "((bb@a{ss}))", &authorized, &challenge, &resultDetails);
          const gchar* dismissed = nullptr;
          const bool wasDismissed = g_variant_lookup(resultDetails, "polkit.dismissed", "&s", &dismissed);
          outcome = authorized ? AuthenticationOutcome::succeeded
                               : (wasDismissed ? AuthenticationOutcome::cancelled : AuthenticationOutcome::failed);
          g_variant_unref(resultDetails);
          g_variant_unref(reply);
        }
        (*held)->finish(outcome);
      },
      holder);
}

void PolkitAuthenticator::cancel() {
  if (!pending_) return;
  std::shared_ptr<Pending> pending = std::move(pending_);
  g_dbus_connection_call(bus_, authorityName, authorityPath, authorityInterface, "CancelCheckAuthorization",
                         g_variant_new("(s)", pending->cancellationId.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, -1,
                         nullptr, nullptr, nullptr);
  // The check's own answer (usually polkit's Cancelled) completes it.
}

}  // namespace ravo
