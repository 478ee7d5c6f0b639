#pragma once
// A library in a temporary folder with notes of fixed ids, and an executor
// over it with a fixed clock and the automation token "T0K".
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "RavoNotesAutomation/Service/AutomationLibrary.h"
#include "RavoNotesAutomation/XCallback/XCallbackExecutor.h"
#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Settings/Settings.h"
#include "RavoNotesCore/Store/NoteStore.h"
#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

// 2024-05-01T09:30:00Z
inline const std::chrono::system_clock::time_point noteTime =
    std::chrono::system_clock::time_point{} + std::chrono::seconds(1714555800);

class XCallbackLibrary {
 public:
  XCallbackLibrary() {
    const AppPaths paths(folder.path() / "library");
    std::filesystem::create_directories(paths.root());
    (void)AppDatabase(paths.database());
    library = AutomationLibrary::open(paths.root().string(), {}, AppPaths(folder.path() / "production"));
    Settings(library->database).set(SettingKeys::automationToken(), std::string("T0K"));
    now = noteTime + std::chrono::hours(1);
  }

  void addNote(const std::string& id, const std::string& text) {
    library->database.pool()->write(
        [&](Database& db) { (void)NoteStore::insertNote(db, id, text, noteTime, std::nullopt); });
  }
  void execute(const std::string& sql, const StatementArguments& arguments = {}) {
    library->database.pool()->write([&](Database& db) { db.execute(sql, arguments); });
  }
  std::optional<std::string> textOf(const std::string& id) {
    return library->database.pool()->read(
        [&](Database& db) { return db.fetchValue<std::string>("SELECT text FROM note WHERE id = ?", {id}); });
  }
  std::int64_t count(const std::string& sql, const StatementArguments& arguments = {}) {
    return library->database.pool()->read([&](Database& db) { return *db.fetchValue<std::int64_t>(sql, arguments); });
  }

  AutomationContext context() {
    AutomationContext context = AutomationContext::isolated(now);
    context.maxAttachmentBytes = maxAttachmentBytes;
    return context;
  }
  XCallbackExecutor executor() {
    return XCallbackExecutor(
        *library, context(), [this] { return selected; }, [this] { return clipboard; });
  }
  XCallbackOutcome run(const std::string& url) { return executor().execute(XCallbackRequest::parse(url)); }

  TemporaryDirectory folder;
  std::optional<AutomationLibrary> library;
  std::chrono::system_clock::time_point now;
  std::int64_t maxAttachmentBytes = AutomationContext::defaultMaxAttachmentBytes;
  std::optional<std::string> selected;
  std::optional<std::string> clipboard;
};

}  // namespace ravo::testing
