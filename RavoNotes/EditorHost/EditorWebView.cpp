#include "RavoNotes/EditorHost/EditorWebView.h"

#include <webkit/webkit.h>

#include <exception>
#include <string_view>
#include <utility>
#include <vector>

#include "RavoNotes/EditorHost/AssetSchemeHandler.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo::app {

namespace {

const log::Logger& logger() {
  static const log::Logger instance("editor");
  return instance;
}

// One owned GObject reference.
struct ObjectDeleter {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectDeleter>;

// Takes the caller's reference (transfer full); sinks a floating one.
template <typename T>
ObjectPtr<T> adopt(T* object) {
  if (object && g_object_is_floating(object)) g_object_ref_sink(object);
  return ObjectPtr<T>(object);
}

struct GFreeDeleter {
  void operator()(char* text) const { g_free(text); }
};

constexpr const char* kReceiveBody = "return await window.__quendrel.receive(JSON.parse(msg))";
constexpr const char* kInvalidMessage = "invalid bridge message";

}  // namespace

struct EditorWebView::Impl : std::enable_shared_from_this<Impl> {
  Impl(const std::filesystem::path& pageRoot, AssetSources sources, MessageHandler handler)
      : assets(pageRoot, std::move(sources)), onMessage(std::move(handler)) {}

  ~Impl() {
    for (gulong signal : viewSignals) g_signal_handler_disconnect(view.get(), signal);
    if (manager && messageSignal) g_signal_handler_disconnect(manager.get(), messageSignal);
    if (manager) webkit_user_content_manager_unregister_script_message_handler(manager.get(), "bridge", nullptr);
    if (view) webkit_web_view_stop_loading(view.get());
  }

  // Answers one scheme request, now or when a provider finishes. An answer
  // that arrives after the view is gone is dropped (WebKit has cancelled the
  // request by then).
  // The web context may outlive this object (WebKit keeps it while the view
  // finalizes), so it holds the object weakly: requests after that fail.
  static void serveAsset(WebKitURISchemeRequest* request, gpointer data) {
    std::weak_ptr<Impl> owner = *static_cast<std::weak_ptr<Impl>*>(data);
    std::shared_ptr<Impl> self = owner.lock();
    if (!self) {
      GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_CLOSED, "the editor view is gone");
      webkit_uri_scheme_request_finish_error(request, failure);
      g_error_free(failure);
      return;
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    g_object_ref(request);
    ObjectPtr<WebKitURISchemeRequest> held(request);
    try {
      self->assets.start(
          webkit_uri_scheme_request_get_uri(request), method ? method : "GET",
          [owner, held = std::shared_ptr<WebKitURISchemeRequest>(
                      held.release(), [](WebKitURISchemeRequest* r) { g_object_unref(r); })](AssetResponse answer) {
            if (owner.expired()) return;
            finish(held.get(), answer);
          });
    } catch (const std::exception& error) {
      logger().error(std::string("asset request failed: ") + error.what());
      GError* failure = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "asset request failed");
      webkit_uri_scheme_request_finish_error(request, failure);
      g_error_free(failure);
    }
  }

  static void finish(WebKitURISchemeRequest* request, const AssetResponse& answer) {
    GBytes* bytes = answer.body ? g_bytes_new(answer.body->data(), answer.body->size()) : g_bytes_new(nullptr, 0);
    ObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    const gint64 length = static_cast<gint64>(g_bytes_get_size(bytes));
    g_bytes_unref(bytes);
    ObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
      if (name == "Content-Type") webkit_uri_scheme_response_set_content_type(response.get(), value.c_str());
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
  }

  static gboolean receiveMessage(WebKitUserContentManager*, JSCValue* body, WebKitScriptMessageReply* reply,
                                 gpointer data) {
    auto* self = static_cast<Impl*>(data);
    std::unique_ptr<char, GFreeDeleter> json(jsc_value_to_json(body, 0));
    std::string text = json ? json.get() : "undefined";
    std::optional<EditorToHostMessage> message;
    try {
      message = EditorToHostMessage::fromJSON(nlohmann::json::parse(text));
    } catch (const DecodingError& error) {
      logger().error("invalid bridge message: " + log::privateValue(text) + " (" + error.description() + ")");
    } catch (const std::exception&) {
      logger().error("invalid bridge message: " + log::privateValue(text));
    }
    if (!message) {
      webkit_script_message_reply_return_error_message(reply, kInvalidMessage);
      return TRUE;
    }
    std::optional<nlohmann::json> answer;
    try {
      if (self->onMessage) answer = self->onMessage(*message);
    } catch (const std::exception& error) {
      logger().error(std::string("bridge message ") + std::string(message->type()) + " failed: " + error.what());
      webkit_script_message_reply_return_error_message(reply, "bridge message failed");
      return TRUE;
    }
    JSCContext* context = jsc_value_get_context(body);
    std::string answerText = answer ? answer->dump() : "null";
    ObjectPtr<JSCValue> value(answer ? jsc_value_new_from_json(context, answerText.c_str())
                                     : jsc_value_new_undefined(context));
    webkit_script_message_reply_return_value(reply, value.get());
    return TRUE;
  }

  static gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                               gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    const bool activated =
        action && webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
    bool allowed = false;
    try {
      if (uri && self->hooks.allows) {
        allowed = self->hooks.allows(uri, activated);
      } else if (uri) {
        allowed = std::string_view(uri).rfind("quendrel-asset://editor/", 0) == 0;
      }
    } catch (const std::exception& error) {
      logger().error(std::string("navigation policy failed: ") + error.what());
    }
    // A new window is never opened here: an allowed link to the page itself
    // has nowhere to go but the current view.
    if (allowed && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }

  static void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (event == WEBKIT_LOAD_COMMITTED && self->hooks.finished) self->guarded([&] { self->hooks.finished(true); });
  }

  static gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, char*, GError*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->hooks.finished) self->guarded([&] { self->hooks.finished(false); });
    return FALSE;
  }

  static void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->hooks.terminated) self->guarded([&] { self->hooks.terminated(); });
  }

  template <typename Work>
  void guarded(Work&& work) {
    try {
      work();
    } catch (const std::exception& error) {
      logger().error(std::string("web view callback failed: ") + error.what());
    }
  }

  struct PendingSend {
    std::weak_ptr<Impl> owner;
    SendCompletion completion;
  };

  static void sendFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<PendingSend> pending(static_cast<PendingSend*>(data));
    GError* failure = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &failure);
    if (value) g_object_unref(value);
    std::optional<std::string> error;
    if (failure) {
      error = failure->message ? failure->message : "the page's receiving function failed";
      g_error_free(failure);
    }
    if (pending->owner.expired() || !pending->completion) return;
    try {
      pending->completion(error);
    } catch (const std::exception& exception) {
      logger().error(std::string("send completion failed: ") + exception.what());
    }
  }

  AssetSchemeHandler assets;
  MessageHandler onMessage;
  ObjectPtr<WebKitWebContext> context;
  ObjectPtr<WebKitUserContentManager> manager;
  ObjectPtr<WebKitNetworkSession> session;
  ObjectPtr<WebKitWebView> view;
  gulong messageSignal = 0;
  std::vector<gulong> viewSignals;
  NavigationHooks hooks;
};

EditorWebView::EditorWebView(const std::filesystem::path& pageRoot, MessageHandler onMessage, AssetSources sources)
    : impl_(std::make_shared<Impl>(pageRoot, std::move(sources), std::move(onMessage))) {
  Impl& impl = *impl_;
  const std::string scheme(AssetSchemeHandler::scheme);
  impl.context.reset(webkit_web_context_new());
  webkit_web_context_register_uri_scheme(impl.context.get(), scheme.c_str(), &Impl::serveAsset,
                                         new std::weak_ptr<Impl>(impl_),
                                         [](gpointer data) { delete static_cast<std::weak_ptr<Impl>*>(data); });
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(impl.context.get()),
                                                        scheme.c_str());

  impl.manager.reset(webkit_user_content_manager_new());
  impl.messageSignal = g_signal_connect(impl.manager.get(), "script-message-with-reply-received::bridge",
                                        G_CALLBACK(&Impl::receiveMessage), &impl);
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(impl.manager.get(), "bridge", nullptr)) {
    logger().error("the script message handler \"bridge\" could not be registered");
  }

  impl.session.reset(webkit_network_session_new_ephemeral());
  impl.view = adopt(
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl.context.get(), "user-content-manager",
                                   impl.manager.get(), "network-session", impl.session.get(), nullptr)));
  WebKitSettings* settings = webkit_web_view_get_settings(impl.view.get());
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  impl.viewSignals = {
      g_signal_connect(impl.view.get(), "decide-policy", G_CALLBACK(&Impl::decidePolicy), &impl),
      g_signal_connect(impl.view.get(), "load-changed", G_CALLBACK(&Impl::loadChanged), &impl),
      g_signal_connect(impl.view.get(), "load-failed", G_CALLBACK(&Impl::loadFailed), &impl),
      g_signal_connect(impl.view.get(), "web-process-terminated", G_CALLBACK(&Impl::processTerminated), &impl),
  };
}

void EditorWebView::setNavigationHooks(NavigationHooks hooks) {
  impl_->hooks = std::move(hooks);
}

void EditorWebView::stopLoading() {
  webkit_web_view_stop_loading(impl_->view.get());
}

EditorWebView::~EditorWebView() = default;

GtkWidget* EditorWebView::widget() const {
  return GTK_WIDGET(impl_->view.get());
}

WebKitWebView* EditorWebView::webView() const {
  return impl_->view.get();
}

void EditorWebView::loadEditorPage() {
  webkit_web_view_load_uri(impl_->view.get(), std::string(AssetSchemeHandler::editorPageURL).c_str());
}

void EditorWebView::send(const HostToEditorMessage& message, SendCompletion completion) {
  std::string text;
  try {
    text = message.toJSON().dump();
  } catch (const std::exception& error) {
    if (completion) completion(std::string(error.what()));
    return;
  }
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&arguments, "{sv}", "msg", g_variant_new_string(text.c_str()));
  auto* pending = new Impl::PendingSend{impl_, std::move(completion)};
  webkit_web_view_call_async_javascript_function(impl_->view.get(), kReceiveBody, -1, g_variant_builder_end(&arguments),
                                                 nullptr, nullptr, nullptr, &Impl::sendFinished, pending);
}

}  // namespace ravo::app
