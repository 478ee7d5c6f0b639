#include "RavoNotesAutomation/CommandLine/MCPServerCommand.h"

#include <memory>
#include <mutex>

#include "RavoNotesAutomation/CommandLine/CommandLineParser.h"
#include "RavoNotesAutomation/CommandLine/CommandRun.h"
#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Common/OffPoolExecutor.h"
#include "RavoNotesAutomation/MCP/LineReader.h"
#include "RavoNotesAutomation/MCP/MCPServer.h"
#include "RavoNotesAutomation/MCP/MCPTools.h"
#include "RavoNotesAutomation/MCP/ScopeTagLookup.h"
#include "RavoNotesAutomation/Service/LibraryProvider.h"
#include "RavoNotesAutomation/Service/NoteScope.h"

namespace ravo::MCPServerCommand {

std::string hashTagList(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += "#" + names[i];
  }
  return text;
}

std::string missingTagWarnings(const std::vector<std::string>& missingOnly,
                               const std::vector<std::string>& missingExclude) {
  std::string text;
  if (!missingExclude.empty()) {
    text +=
        "ravonotes mcp-server: warning: --exclude-tags names no tag in this library: " + hashTagList(missingExclude) +
        ". It hides nothing; check the spelling.\n";
  }
  if (!missingOnly.empty()) {
    text += "ravonotes mcp-server: warning: --only-tags names no tag in this library: " + hashTagList(missingOnly) +
            ". Notes with it stay out of reach until the tag exists.\n";
  }
  return text;
}

void serve(const CLIIO& io, MCPToolHandler& tools) {
  LineSource source;
  if (io.readLine) {
    source.read = io.readLine;
  } else {
    // Without a line reader, all of standard input is read once and split.
    auto readAll = io.readStdin;
    auto done = std::make_shared<bool>(false);
    auto reader = std::make_shared<LineReader>([readAll, done]() -> std::optional<std::string> {
      if (*done || !readAll) return std::nullopt;
      *done = true;
      return readAll();
    });
    source.read = [reader] { return reader->nextLine(); };
  }
  Sink sink{io.write};
  MCPServer server(tools, std::move(source), std::move(sink));
  OffPoolExecutor::shared().runAndWait([&server] { server.run(); });
}

namespace {

// The library as the tools use it, from the command's provider. The provider
// keeps the opened library (with its note store) between calls and opens it
// anew when its folder changed.
MCPLibraryProvider toolLibrary(std::shared_ptr<LibraryProvider> provider) {
  return [provider]() -> std::shared_ptr<const AutomationLibrary> { return provider->library(); };
}

// Warns on standard error about scope tags the library lacks. A library that
// cannot be opened or read gives no warning: the tools report its state.
void warnAboutMissingScopeTags(const NoteScope& scope, CommandEnvironment& environment) {
  if (!scope.isActive()) return;
  try {
    const auto library = environment.libraryProvider->library();
    const auto [only, exclude] =
        unknownScopeTags(scope.onlyNames, scope.onlyKeys, scope.excludeNames, scope.excludeKeys, library->database);
    if (const std::string warnings = missingTagWarnings(only, exclude); !warnings.empty()) {
      environment.io.writeError(warnings);
    }
  } catch (const std::exception&) {
  }
}

}  // namespace

void run(const ParsedCommand& command, CommandEnvironment& environment) {
  const NoteScope scope = NoteScope::fromOptions({command.value("--only-tags"), command.value("--exclude-tags")},
                                                 environment.context.environment);
  warnAboutMissingScopeTags(scope, environment);
  MCPTools tools(toolLibrary(environment.libraryProvider), environment.context, scope);
  serve(environment.io, tools);
}

}  // namespace ravo::MCPServerCommand
