// The editor bridge's costs: coding a 1 MB note for the page and reading a
// 1 MB message from it; and, with a display (run it through
// tests/TestSupport/run-with-display.sh), the round trip of one keystroke in
// the real page: from the host's command to the page, through the page's
// edit and its post, to the host's decoded, applied and answered change.
// Reports the median and the 99th percentile over 1,000 keystrokes.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotes/EditorHost/EditorWebView.h"
#include "RavoNotesCore/EditorBridge/EditorToHostMessage.h"
#include "RavoNotesCore/EditorBridge/HostToEditorMessage.h"

namespace {

using namespace ravo;

std::string megabyteNote() {
  std::string text;
  while (text.size() < 1024 * 1024) text += "## Heading 😀\nSome text with #tags, [[links]] and \"quotes\"\t𝄞\n";
  return text;
}

void BM_EncodeLoadNote1MB(benchmark::State& state) {
  const HostToEditorMessage message{HostMessage::LoadNote{"note", megabyteNote(), 12, false}};
  for (auto _ : state) {
    std::string json = message.toJSON().dump();
    benchmark::DoNotOptimize(json);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024);
}
BENCHMARK(BM_EncodeLoadNote1MB)->Unit(benchmark::kMillisecond);

void BM_DecodeRecoveryText1MB(benchmark::State& state) {
  nlohmann::json body = {{"type", "recoveryText"}, {"noteId", "note"}, {"baseRevision", 12}, {"text", megabyteNote()}};
  const std::string text = body.dump();
  for (auto _ : state) {
    EditorToHostMessage message = EditorToHostMessage::fromJSON(nlohmann::json::parse(text));
    benchmark::DoNotOptimize(message);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 1024 * 1024);
}
BENCHMARK(BM_DecodeRecoveryText1MB)->Unit(benchmark::kMillisecond);

bool runUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  guint timer = g_timeout_add(
      10, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(timer);
  return done();
}

void BM_KeystrokeToHostReply(benchmark::State& state) {
  if (!std::getenv("DISPLAY")) {
    state.SkipWithError("needs a display: run through tests/TestSupport/run-with-display.sh");
    return;
  }
  gtk_init();
  const std::filesystem::path page = std::filesystem::path(RAVO_BINARY_DIR) / "RavoNotes" / "Editor";
  std::string hostText = "# Note\n\n";
  std::int64_t revision = 1;
  bool ready = false;
  std::optional<std::chrono::steady_clock::time_point> answered;
  app::EditorWebView view(page, [&](const EditorToHostMessage& message) -> std::optional<nlohmann::json> {
    if (std::holds_alternative<EditorMessage::Ready>(message.payload)) ready = true;
    if (const auto* changes = std::get_if<EditorMessage::Changes>(&message.payload)) {
      hostText = changes->changeSet.apply(hostText);
      answered = std::chrono::steady_clock::now();
      return ChangesReply::acked(++revision).toJSON();
    }
    return std::nullopt;
  });
  GtkWidget* window = gtk_window_new();
  gtk_window_set_child(GTK_WINDOW(window), view.widget());
  gtk_window_present(GTK_WINDOW(window));
  view.loadEditorPage();
  bool loaded = false;
  if (!runUntil([&] { return ready; })) {
    state.SkipWithError("the editor page did not start");
    return;
  }
  view.send(HostToEditorMessage{HostMessage::LoadNote{"note", hostText, revision, false}},
            [&](const std::optional<std::string>&) { loaded = true; });
  runUntil([&] { return loaded; });

  const HostToEditorMessage keystroke{
      HostMessage::ApplyCommand{EditorCommandName::insertText, {{{"text", CommandArgument{std::string("a")}}}}}};
  std::vector<double> samples;
  for (auto _ : state) {
    samples.clear();
    for (int i = 0; i < 1000; ++i) {
      answered.reset();
      const auto start = std::chrono::steady_clock::now();
      view.send(keystroke);
      if (!runUntil([&] { return answered.has_value(); })) {
        state.SkipWithError("a keystroke was never answered");
        break;
      }
      samples.push_back(std::chrono::duration<double, std::milli>(*answered - start).count());
    }
  }
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) {
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  }
  gtk_window_destroy(GTK_WINDOW(window));
}
BENCHMARK(BM_KeystrokeToHostReply)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
