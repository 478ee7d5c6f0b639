// The owner check against a stand-in polkit authority on a private bus.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "RavoNotes/SystemAuth/PolkitAuthenticator.h"

namespace ravo {
namespace {

using Outcome = AuthenticationOutcome;

constexpr const char* authorityXml =
    "<node><interface name='org.freedesktop.PolicyKit1.Authority'>"
    "<method name='CheckAuthorization'><arg type='(sa{sv})' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='a{ss}' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='(bba{ss})' direction='out'/></method>"
    "<method name='CancelCheckAuthorization'><arg type='s' direction='in'/></method>"
    "</interface></node>";

void spin(std::chrono::milliseconds span = std::chrono::milliseconds(150)) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    if (!g_main_context_iteration(nullptr, false)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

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

// The stand-in authority: answers each check as scripted, or holds it until
// it is cancelled.
struct Authority {
  enum class Answer { authorized, denied, dismissed, unknownAction, hold };
  Answer answer = Answer::authorized;
  std::string subjectKind;
  std::string subjectName;
  std::string action;
  std::string cancellationId;
  GDBusMethodInvocation* held = nullptr;

  static void call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Authority*>(data);
    if (g_strcmp0(method, "CancelCheckAuthorization") == 0) {
      const gchar* id = nullptr;
      g_variant_get(parameters, "(&s)", &id);
      if (self->held != nullptr && self->cancellationId == id) {
        g_dbus_method_invocation_return_dbus_error(std::exchange(self->held, nullptr),
                                                   "org.freedesktop.PolicyKit1.Error.Cancelled", "cancelled");
      }
      g_dbus_method_invocation_return_value(invocation, nullptr);
      return;
    }
    const gchar* kind = nullptr;
    GVariant* subject = nullptr;
    const gchar* action = nullptr;
    const gchar* cancellation = nullptr;
    guint32 flags = 0;
    g_variant_get(parameters, "((&s@a{sv})&s@a{ss}u&s)", &kind, &subject, &action, nullptr, &flags, &cancellation);
    const gchar* name = nullptr;
    if (g_variant_lookup(subject, "name", "&s", &name)) self->subjectName = name;
    g_variant_unref(subject);
    self->subjectKind = kind;
    self->action = action;
    self->cancellationId = cancellation;
    GVariantBuilder details;
    g_variant_builder_init(&details, G_VARIANT_TYPE("a{ss}"));
    switch (self->answer) {
      case Answer::authorized:
      case Answer::denied:
        g_dbus_method_invocation_return_value(
            invocation, g_variant_new("((bba{ss}))", self->answer == Answer::authorized, FALSE, &details));
        break;
      case Answer::dismissed:
        g_variant_builder_add(&details, "{ss}", "polkit.dismissed", "true");
        g_dbus_method_invocation_return_value(invocation, g_variant_new("((bba{ss}))", FALSE, FALSE, &details));
        break;
      case Answer::unknownAction:
        g_variant_builder_clear(&details);
        g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.PolicyKit1.Error.Failed",
                                                   "Action is not registered");
        break;
      case Answer::hold:
        g_variant_builder_clear(&details);
        self->held = invocation;
        break;
    }
  }
};

class PolkitAuthenticatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = connect();
    client_ = connect();
    if (service_ == nullptr || client_ == nullptr) GTEST_SKIP() << "no session bus";
  }
  void TearDown() override {
    if (registration_ != 0) g_dbus_connection_unregister_object(service_, registration_);
    for (GDBusConnection* bus : {service_, client_}) {
      if (bus != nullptr) g_object_unref(bus);
    }
  }

  void startAuthority() {
    GVariant* reply =
        g_dbus_connection_call_sync(service_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "RequestName", g_variant_new("(su)", "org.freedesktop.PolicyKit1", 4u),
                                    G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(authorityXml, nullptr);
    static const GDBusInterfaceVTable vtable = {&Authority::call, nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(service_, "/org/freedesktop/PolicyKit1/Authority",
                                                      info->interfaces[0], &vtable, &authority_, nullptr, nullptr);
    g_dbus_node_info_unref(info);
  }

  std::optional<Outcome> check(PolkitAuthenticator& authenticator) {
    std::optional<Outcome> outcome;
    authenticator.authenticate("Unlock Ravo Notes", [&](Outcome o) { outcome = o; });
    spin();
    return outcome;
  }

  GDBusConnection* service_ = nullptr;
  GDBusConnection* client_ = nullptr;
  guint registration_ = 0;
  Authority authority_;
};

TEST_F(PolkitAuthenticatorTest, WithoutAnAuthorityNobodyCanBeConfirmed) {
  PolkitAuthenticator authenticator(client_, "com.quartzfieldhen.ravonotes.unlock");
  EXPECT_FALSE(authenticator.canAuthenticate());
  EXPECT_EQ(check(authenticator), Outcome::unavailable);
  PolkitAuthenticator noBus(nullptr, "com.quartzfieldhen.ravonotes.unlock");
  EXPECT_FALSE(noBus.canAuthenticate());
  EXPECT_EQ(check(noBus), Outcome::unavailable);
}

TEST_F(PolkitAuthenticatorTest, TheAuthoritysAnswerBecomesTheOutcome) {
  startAuthority();
  PolkitAuthenticator authenticator(client_, PolkitAuthenticator::actionFor("com.quartzfieldhen.ravonotes"));
  EXPECT_TRUE(authenticator.canAuthenticate());
  struct Case {
    Authority::Answer answer;
    Outcome outcome;
  };
  const Case cases[] = {{Authority::Answer::authorized, Outcome::succeeded},
                        {Authority::Answer::denied, Outcome::failed},
                        {Authority::Answer::dismissed, Outcome::cancelled},
                        {Authority::Answer::unknownAction, Outcome::unavailable}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    authority_.answer = c.answer;
    EXPECT_EQ(check(authenticator), c.outcome);
  }
  EXPECT_EQ(authority_.action, "com.quartzfieldhen.ravonotes.unlock");
  EXPECT_EQ(authority_.subjectKind, "system-bus-name");
  EXPECT_EQ(authority_.subjectName, g_dbus_connection_get_unique_name(client_)) << "polkit checks this very process";
}

TEST_F(PolkitAuthenticatorTest, CancellingEndsTheOpenPromptAsCancelled) {
  startAuthority();
  authority_.answer = Authority::Answer::hold;
  PolkitAuthenticator authenticator(client_, "com.quartzfieldhen.ravonotes.unlock");
  std::optional<Outcome> first;
  authenticator.authenticate("Unlock Ravo Notes", [&](Outcome o) { first = o; });
  spin();
  ASSERT_NE(authority_.held, nullptr) << "the prompt is open";
  EXPECT_EQ(first, std::nullopt);
  authenticator.cancel();
  spin();
  EXPECT_EQ(authority_.held, nullptr);
  EXPECT_EQ(first, Outcome::cancelled);
  authority_.answer = Authority::Answer::authorized;
  EXPECT_EQ(check(authenticator), Outcome::succeeded) << "a new check after the cancelled one";
}

}  // namespace
}  // namespace ravo
