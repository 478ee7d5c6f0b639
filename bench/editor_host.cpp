// The editor host's own costs, without a web view: switching the shown note
// (1 KB and 1 MB notes, the load message encoded as for the page), one
// keystroke from the page to its journaled acknowledgement (p50 and p99 over
// the run), and a 50 MB attachment answered through the asset scheme.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "RavoNotes/EditorHost/AssetSchemeHandler.h"
#include "RavoNotes/EditorHost/EditorBridgeController.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "RavoNotesCore/Session/NoteSessionStore.h"
#include "RavoNotesCore/Store/NoteStore.h"

namespace ravo::bench {
namespace {

// Time stands still: a session's debounced commit never runs, so every
// keystroke costs its journal write and nothing else.
class StillScheduler final : public DebounceScheduler {
 public:
  [[nodiscard]] Duration now() const override { return Duration{}; }
  std::shared_ptr<ScheduledAction> schedule(Duration, std::function<void()>) override {
    return std::make_shared<ScheduledAction>([] {});
  }
};

// Encodes every message as the web view does, and answers at once.
class EncodingPage final : public app::EditorPage {
 public:
  void send(const HostToEditorMessage& message, SendCompletion completion) override {
    benchmark::DoNotOptimize(message.toJSON().dump());
    if (completion) completion(std::nullopt);
  }
  void reload(ReloadCompletion) override {}
  void load() override {}
  void stopLoading() override {}
};

class Environment final : public app::EditorEnvironment {
 public:
  Environment(NoteStore store, AppPaths paths)
      : notes_(store), paths_(std::move(paths)), store_(std::make_shared<PlainNoteSessionStore>(std::move(store))) {}
  std::shared_ptr<NoteSession> session(const std::string& noteId) override {
    if (auto open = existingSession(noteId)) return open;
    NoteSession::Options options;
    options.scheduler = scheduler;
    return sessions_[noteId] = NoteSession::open(noteId, store_, paths_.journal(), nullptr, options);
  }
  std::shared_ptr<NoteSession> existingSession(const std::string& noteId) override {
    auto found = sessions_.find(noteId);
    return found == sessions_.end() ? nullptr : found->second;
  }
  bool needsUnlock(const std::string&) override { return false; }
  bool notesUnlocked() override { return false; }
  bool isKeyedSession(const NoteSession&) override { return false; }
  bool editsFrozen() override { return false; }
  std::optional<Note> note(const std::string& noteId) override { return notes_.note(noteId); }
  std::vector<FoldEntry> foldState(const std::string&) override { return {}; }
  void setFoldState(const std::string&, const std::vector<FoldEntry>&) override {}
  void recordOpen(const std::string&) override {}
  void conflictCopyCreated(const std::string&) override {}

  std::shared_ptr<DebounceScheduler> scheduler = std::make_shared<StillScheduler>();

 private:
  NoteStore notes_;
  AppPaths paths_;
  std::shared_ptr<NoteSessionStore> store_;
  std::map<std::string, std::shared_ptr<NoteSession>> sessions_;
};

// A library in a fresh temporary folder, removed afterwards.
struct Library {
  Library()
      : root(std::filesystem::temp_directory_path() / ("ravo-bench-editor-host-" + std::to_string(::getpid()))),
        paths((std::filesystem::remove_all(root), root / "Library")),
        database((paths.createDirectories(), AppDatabase(paths.database()))),
        store(database, std::nullopt, paths) {}
  ~Library() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  std::string add(const std::string& text) {
    return store.write([&](Database& db) {
      return NoteStore::insertNote(db, std::nullopt, text, std::chrono::system_clock::now(), std::nullopt).id;
    });
  }

  std::filesystem::path root;
  AppPaths paths;
  AppDatabase database;
  NoteStore store;
};

std::string noteOfSize(std::size_t bytes) {
  std::string text = "# Note\n";
  while (text.size() < bytes) text += "A line of a note with a #tag and [[a link]] in it.\n";
  return text;
}

std::shared_ptr<app::EditorBridgeController> readyController(const std::shared_ptr<Environment>& environment) {
  app::EditorBridgeController::Options options;
  options.scheduler = environment->scheduler;
  auto controller = app::EditorBridgeController::create(environment, std::make_shared<EncodingPage>(), options);
  (void)controller->dispatch(EditorToHostMessage{EditorMessage::Ready{app::EditorBridgeController::bridgeVersion}});
  return controller;
}

void BM_NoteSwitch(benchmark::State& state) {
  Library library;
  const std::string text = noteOfSize(static_cast<std::size_t>(state.range(0)));
  const std::string first = library.add(text);
  const std::string second = library.add(text);
  auto environment = std::make_shared<Environment>(library.store, library.paths);
  auto controller = readyController(environment);
  bool toFirst = true;
  for (auto _ : state) {
    controller->showNote(toFirst ? first : second);
    toFirst = !toFirst;
  }
}
BENCHMARK(BM_NoteSwitch)->Arg(1 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_KeystrokeToJournaledAck(benchmark::State& state) {
  Library library;
  const std::string noteId = library.add("# Typing\n");
  auto environment = std::make_shared<Environment>(library.store, library.paths);
  auto controller = readyController(environment);
  controller->showNote(noteId);
  std::vector<double> samples;
  std::int64_t length = 9;
  int tx = 0;
  for (auto _ : state) {
    const std::int64_t base = controller->session()->revision();
    const auto start = std::chrono::steady_clock::now();
    std::optional<ChangesReply> reply = controller->dispatch(EditorToHostMessage{
        EditorMessage::Changes{noteId, "t" + std::to_string(++tx), base, base + 1,
                               ChangeSet({ChangeSet::Section::retain(length), ChangeSet::Section::replace(0, "x")})}});
    samples.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (!reply || reply->status != ChangesReply::Status::acked) state.SkipWithError("a keystroke was not acked");
    ++length;
  }
  std::sort(samples.begin(), samples.end());
  if (!samples.empty()) {
    state.counters["p50_ms"] = samples[samples.size() / 2];
    state.counters["p99_ms"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
  }
}
BENCHMARK(BM_KeystrokeToJournaledAck)->Iterations(1000)->Unit(benchmark::kMillisecond);

void BM_Attachment50MBThroughTheScheme(benchmark::State& state) {
  Library library;
  const std::string noteId = library.add("![movie](movie.mp4)");
  AttachmentStore attachments(library.paths, library.database);
  (void)attachments.add(std::string(50 << 20, 'm'), "movie.mp4", noteId);
  app::AssetSources sources;
  sources.attachments = attachments;
  const app::AssetSchemeHandler handler(library.root, sources);
  const std::string url = "quendrel-asset://attachment/" + noteId + "/movie.mp4";
  for (auto _ : state) {
    app::AssetResponse answer = handler.response(url, "GET");
    if (answer.status != 200 || answer.body->size() != (50u << 20))
      state.SkipWithError("the attachment was not served");
    benchmark::DoNotOptimize(answer);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (50 << 20));
}
BENCHMARK(BM_Attachment50MBThroughTheScheme)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ravo::bench

BENCHMARK_MAIN();
