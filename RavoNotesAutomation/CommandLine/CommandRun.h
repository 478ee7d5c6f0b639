#pragma once
// The spine of `ravonotes`: one command line in, one exit status out.
//
// The run parses the arguments, prints help texts, completion scripts and the
// version itself, looks up the handler of a parsed command, calls it with a
// fresh CommandEnvironment, and reports any failure in the one fixed shape:
// "Error: " and the message on standard error, or the error's JSON object on
// standard output when the effective format is json. Exit status: 0 success,
// 64 usage errors, 1 every other failure.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CLIIO.h"
#include "RavoNotesAutomation/CommandLine/CommandLineParser.h"
#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Common/OutputFormat.h"
#include "RavoNotesAutomation/Service/AutomationContext.h"
#include "RavoNotesAutomation/Service/LibraryProvider.h"

namespace ravo {

// What a command body gets besides its ParsedCommand.
struct CommandEnvironment {
  AutomationContext context;
  CLIIO io;
  // Shared by reference; opens the library on a command's first request.
  std::shared_ptr<LibraryProvider> libraryProvider;

  // The library, opened on first use; throws AutomationError.
  [[nodiscard]] std::shared_ptr<AutomationLibrary> library() const { return libraryProvider->library(); }
};

// A command body: prints through env.io, or throws AutomationError.
using CommandHandler = std::function<void(const ParsedCommand&, CommandEnvironment&)>;
using HandlerLookup = std::function<std::optional<CommandHandler>(const std::vector<std::string>& path)>;

namespace RavoNotesCLI {

// Runs one command line with the built-in handlers; returns the exit status.
[[nodiscard]] int run(const std::vector<std::string>& arguments, const AutomationContext& context, const CLIIO& io);
// The same with the handler lookup given.
[[nodiscard]] int run(const std::vector<std::string>& arguments, const AutomationContext& context, const CLIIO& io,
                      const HandlerLookup& handlers);

// The built-in handler of a command path, or none.
[[nodiscard]] std::optional<CommandHandler> builtInHandler(const std::vector<std::string>& path);

// Prints an error in the given format and returns 64 for usage, else 1.
int reportError(const AutomationError& error, OutputFormat format, const CLIIO& io);

}  // namespace RavoNotesCLI
}  // namespace ravo
