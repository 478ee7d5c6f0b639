#include "EditorPageHarness.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdlib>
#include <filesystem>
#include <utility>

#include "RavoNotesCore/Text/ChangeSet.h"

namespace ravo::testing {

namespace {

std::filesystem::path pageFolder() {
  const char* binary = std::getenv("RAVONOTES_TEST_BINARY_DIR");
  return std::filesystem::path(binary ? binary : ".") / "RavoNotes" / "Editor";
}

void initializeToolkit() {
  static const bool initialized = [] {
    gtk_init();
    return true;
  }();
  (void)initialized;
}

struct Evaluation {
  bool done = false;
  std::string json;
  std::string error;
};

void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  auto* evaluation = static_cast<Evaluation*>(data);
  GError* failure = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &failure);
  if (failure) {
    evaluation->error = failure->message;
    g_error_free(failure);
  } else {
    char* json = jsc_value_to_json(value, 0);
    evaluation->json = json ? json : "null";
    g_free(json);
    g_object_unref(value);
  }
  evaluation->done = true;
}

}  // namespace

EditorPageHarness::EditorPageHarness() : EditorPageHarness(std::string()) {
  view->loadEditorPage();
  EXPECT_TRUE(waitFor([this] { return ready; })) << "the editor page never reported ready";
}

EditorPageHarness::EditorPageHarness(const std::string& pageURL) {
  initializeToolkit();
  view = std::make_unique<app::EditorWebView>(pageFolder(),
                                              [this](const EditorToHostMessage& message) { return answer(message); });
  window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 900, 700);
  gtk_window_set_child(GTK_WINDOW(window), view->widget());
  gtk_window_present(GTK_WINDOW(window));
  if (!pageURL.empty()) webkit_web_view_load_uri(view->webView(), pageURL.c_str());
}

EditorPageHarness::~EditorPageHarness() {
  gtk_window_destroy(GTK_WINDOW(window));
  view.reset();
  // Let the toolkit finish the window's teardown before the next test.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

std::optional<nlohmann::json> EditorPageHarness::answer(const EditorToHostMessage& message) {
  messages.push_back(message);
  if (std::holds_alternative<EditorMessage::Ready>(message.payload)) ready = true;
  if (const auto* changes = std::get_if<EditorMessage::Changes>(&message.payload)) {
    if (refuseNextChange) {
      ChangesReply reply = *refuseNextChange;
      refuseNextChange.reset();
      return reply.toJSON();
    }
    if (changes->noteId != noteId || changes->baseRevision != revision) {
      return ChangesReply::needsFullText(revision).toJSON();
    }
    try {
      hostText = changes->changeSet.apply(hostText);
    } catch (const ChangeSetError& error) {
      applyFailures.push_back(error.description());
      return ChangesReply::needsFullText(revision).toJSON();
    }
    return ChangesReply::acked(++revision).toJSON();
  }
  if (const auto* recovery = std::get_if<EditorMessage::RecoveryText>(&message.payload)) {
    recoveryTexts.push_back(recovery->text);
    if (refuseRecovery) return refuseRecovery->toJSON();
    return ChangesReply::acked(recovery->baseRevision).toJSON();
  }
  return std::nullopt;
}

bool EditorPageHarness::waitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool expired = false;
  guint timer = g_timeout_add(
      50, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      expired = true;
      break;
    }
    g_main_context_iteration(nullptr, TRUE);
  }
  g_source_remove(timer);
  return !expired;
}

void EditorPageHarness::post(const HostToEditorMessage& message,
                             std::function<void(const std::optional<std::string>&)> done) {
  view->send(message, std::move(done));
}

std::optional<std::string> EditorPageHarness::send(const HostToEditorMessage& message) {
  bool finished = false;
  std::optional<std::string> failure;
  view->send(message, [&](const std::optional<std::string>& error) {
    failure = error;
    finished = true;
  });
  EXPECT_TRUE(waitFor([&] { return finished; })) << "the page never answered " << message.type();
  return failure;
}

void EditorPageHarness::load(const std::string& id, const std::string& text, std::int64_t rev, bool readOnly) {
  noteId = id;
  hostText = text;
  revision = rev;
  std::optional<std::string> failure = send(HostToEditorMessage{HostMessage::LoadNote{id, text, rev, readOnly}});
  EXPECT_FALSE(failure.has_value()) << failure.value_or("");
}

void EditorPageHarness::command(EditorCommandName name, std::map<std::string, CommandArgument> args) {
  std::optional<std::string> failure = send(HostToEditorMessage{HostMessage::ApplyCommand{name, std::move(args)}});
  EXPECT_FALSE(failure.has_value()) << failure.value_or("");
}

nlohmann::json EditorPageHarness::evaluate(const std::string& script) {
  Evaluation evaluation;
  webkit_web_view_evaluate_javascript(view->webView(), script.c_str(), -1, nullptr, nullptr, nullptr, &evaluated,
                                      &evaluation);
  EXPECT_TRUE(waitFor([&] { return evaluation.done; }));
  EXPECT_EQ(evaluation.error, "") << script;
  if (!evaluation.error.empty() || evaluation.json.empty()) return nullptr;
  return nlohmann::json::parse(evaluation.json);
}

std::variant<nlohmann::json, std::string> EditorPageHarness::callAsync(const std::string& body,
                                                                       const nlohmann::json& argument) {
  Evaluation evaluation;
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "json", g_variant_new_string(argument.dump().c_str()));
  webkit_web_view_call_async_javascript_function(
      view->webView(), body.c_str(), -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* evaluation = static_cast<Evaluation*>(data);
        GError* failure = nullptr;
        JSCValue* value =
            webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &failure);
        if (failure) {
          evaluation->error = failure->message;
          g_error_free(failure);
        } else {
          char* json = jsc_value_to_json(value, 0);
          evaluation->json = json ? json : "null";
          g_free(json);
          g_object_unref(value);
        }
        evaluation->done = true;
      },
      &evaluation);
  EXPECT_TRUE(waitFor([&] { return evaluation.done; }));
  if (!evaluation.done || !evaluation.error.empty()) return evaluation.error;
  return nlohmann::json::parse(evaluation.json);
}

std::string EditorPageHarness::pageChecksum() {
  const std::string requestId = "checksum-" + std::to_string(++requestCounter);
  std::optional<std::string> failure = send(HostToEditorMessage{HostMessage::RequestChecksum{requestId}});
  EXPECT_FALSE(failure.has_value()) << failure.value_or("");
  std::string digest;
  EXPECT_TRUE(waitFor([&] {
    for (const auto& checksum : received<EditorMessage::Checksum>()) {
      if (checksum.requestId == requestId) {
        digest = checksum.sha256;
        return true;
      }
    }
    return false;
  }));
  return digest;
}

void EditorPageHarness::waitUntilSettled() {
  // A checksum is answered only after the page's changes are all answered.
  (void)pageChecksum();
}

}  // namespace ravo::testing
