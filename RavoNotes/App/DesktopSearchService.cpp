#include "RavoNotes/App/DesktopSearchService.h"

#include <gio/gio.h>

#include <vector>

#include "RavoNotesCore/Support/Log.h"

namespace ravo::app {
namespace {

constexpr const char* introspection = R"(<node>
  <interface name="org.gnome.Shell.SearchProvider2">
    <method name="GetInitialResultSet"><arg type="as" name="terms" direction="in"/><arg type="as" name="results" direction="out"/></method>
    <method name="GetSubsearchResultSet"><arg type="as" name="previous_results" direction="in"/><arg type="as" name="terms" direction="in"/><arg type="as" name="results" direction="out"/></method>
    <method name="GetResultMetas"><arg type="as" name="identifiers" direction="in"/><arg type="aa{sv}" name="metas" direction="out"/></method>
    <method name="ActivateResult"><arg type="s" name="identifier" direction="in"/><arg type="as" name="terms" direction="in"/><arg type="u" name="timestamp" direction="in"/></method>
    <method name="LaunchSearch"><arg type="as" name="terms" direction="in"/><arg type="u" name="timestamp" direction="in"/></method>
  </interface>
</node>)";

std::vector<std::string> strings(GVariant* array) {
  std::vector<std::string> out;
  GVariantIter iter;
  g_variant_iter_init(&iter, array);
  const char* text = nullptr;
  while (g_variant_iter_next(&iter, "&s", &text)) out.emplace_back(text);
  return out;
}

GVariant* stringArray(const std::vector<std::string>& values) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
  for (const std::string& value : values) g_variant_builder_add(&builder, "s", value.c_str());
  return g_variant_builder_end(&builder);
}

}  // namespace

DesktopSearchService::DesktopSearchService(std::function<const NoteSearchProvider*()> provider,
                                           std::function<void(const std::string&)> open, std::function<void()> present)
    : provider_(std::move(provider)), open_(std::move(open)), present_(std::move(present)) {}

DesktopSearchService::~DesktopSearchService() {
  unexport();
}

bool DesktopSearchService::exportOn(GDBusConnection* connection) {
  GError* error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, &error);
  if (!node) {
    log::Logger("app").error(std::string("desktop search not offered: ") + error->message);
    g_clear_error(&error);
    return false;
  }
  static const GDBusInterfaceVTable table = {&DesktopSearchService::handle, nullptr, nullptr, {}};
  registration_ =
      g_dbus_connection_register_object(connection, objectPath, node->interfaces[0], &table, this, nullptr, &error);
  g_dbus_node_info_unref(node);
  if (registration_ == 0) {
    log::Logger("app").error(std::string("desktop search not offered: ") + (error ? error->message : "?"));
    g_clear_error(&error);
    return false;
  }
  connection_ = G_DBUS_CONNECTION(g_object_ref(connection));
  return true;
}

void DesktopSearchService::unexport() {
  if (connection_ && registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  registration_ = 0;
  if (connection_) g_object_unref(connection_);
  connection_ = nullptr;
}

void DesktopSearchService::handle(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                  GVariant* parameters, GDBusMethodInvocation* invocation, void* data) {
  auto* self = static_cast<DesktopSearchService*>(data);
  const NoteSearchProvider* provider = self->provider_ ? self->provider_() : nullptr;
  const std::string name(method);
  try {
    if (name == "GetInitialResultSet" || name == "GetSubsearchResultSet") {
      GVariant* terms = g_variant_get_child_value(parameters, name == "GetInitialResultSet" ? 0 : 1);
      const std::vector<std::string> results =
          provider ? provider->results(strings(terms)) : std::vector<std::string>{};
      g_variant_unref(terms);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(@as)", stringArray(results)));
    } else if (name == "GetResultMetas") {
      GVariant* ids = g_variant_get_child_value(parameters, 0);
      GVariantBuilder metas;
      g_variant_builder_init(&metas, G_VARIANT_TYPE("aa{sv}"));
      if (provider) {
        for (const NoteSearchProvider::ResultMeta& meta : provider->metas(strings(ids))) {
          GVariantBuilder entry;
          g_variant_builder_init(&entry, G_VARIANT_TYPE("a{sv}"));
          g_variant_builder_add(&entry, "{sv}", "id", g_variant_new_string(meta.id.c_str()));
          g_variant_builder_add(&entry, "{sv}", "name", g_variant_new_string(meta.name.c_str()));
          g_variant_builder_add(&entry, "{sv}", "description", g_variant_new_string(meta.description.c_str()));
          g_variant_builder_add_value(&metas, g_variant_builder_end(&entry));
        }
      }
      g_variant_unref(ids);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(aa{sv})", &metas));
    } else if (name == "ActivateResult") {
      const char* identifier = nullptr;
      g_variant_get_child(parameters, 0, "&s", &identifier);
      if (provider && identifier) {
        if (std::optional<std::string> note = provider->noteToOpen(identifier)) self->open_(*note);
      }
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else if (name == "LaunchSearch") {
      if (self->present_) self->present_();
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                 "Unknown method");
    }
  } catch (const std::exception& error) {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.Failed", error.what());
  }
}

}  // namespace ravo::app
