#pragma once
// A small library on disk for running whole commands against, and a runner
// that captures what a command line prints.
#include <chrono>
#include <string>
#include <vector>

#include "CommandLineTestSupport.h"
#include "RavoNotesAutomation/CommandLine/CommandRun.h"
#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/DatabaseDate.h"
#include "RavoNotesCore/Library/AppPaths.h"
#include "TestSupport/LibraryBuilder.h"

namespace ravo::testing {

struct CommandResult {
  int status = -1;
  std::string out;
  std::string err;
};

class TestLibrary {
 public:
  TestLibrary() = default;

  [[nodiscard]] const AppPaths& paths() const { return builder_.paths(); }
  [[nodiscard]] AppDatabase& database() { return builder_.database(); }

  // Adds a note through the store; each note is a minute newer than the last.
  std::string addNote(const std::string& text, const NoteSeed& seed = {}) { return builder_.addNote(text, seed); }

  // What commands download with; none (the default) means no network.
  std::shared_ptr<URLFetcher> fetcher;
  // Changes the context of every later run (production library, launcher).
  std::function<void(AutomationContext&)> adjustContext;
  // Runs as the user's own library: the context's production folder, no --data-dir.
  bool asProduction = false;

  // Runs `ravonotes --data-dir <library> words...`.
  CommandResult run(const std::vector<std::string>& words, const std::string& input = "", bool stdinIsTTY = false) {
    MemoryIO memory;
    *memory.input = input;
    memory.stdinIsTTY = stdinIsTTY;
    std::vector<std::string> arguments = {"ravonotes"};
    if (!asProduction) arguments.insert(arguments.end(), {"--data-dir", paths().root().string()});
    arguments.insert(arguments.end(), words.begin(), words.end());
    AutomationContext context = AutomationContext::isolated(start_ + std::chrono::hours(24 * 30));
    context.fetcher = fetcher;
    if (asProduction) context.production = paths();
    if (adjustContext) adjustContext(context);
    int status = RavoNotesCLI::run(arguments, context, memory.io());
    return {status, *memory.out, *memory.err};
  }

 private:
  Date start_ = *parseDatabaseDate("2026-03-01 09:00:00.000");
  LibraryBuilder builder_{start_};
};

}  // namespace ravo::testing
