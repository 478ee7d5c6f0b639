#include "RavoNotesAutomation/CommandLine/CommandRun.h"

#include <map>
#include <set>
#include <system_error>

#include "RavoNotesAutomation/CommandLine/CompletionScripts.h"
#include "RavoNotesAutomation/CommandLine/HandlerRegistry.h"
#include "RavoNotesAutomation/CommandLine/RecordWriter.h"
#include "RavoNotesAutomation/Common/TextEscapes.h"

namespace ravo::RavoNotesCLI {
namespace {

std::string completionScript(const std::string& shell) {
  if (shell == "zsh") return zshCompletionScript();
  if (shell == "bash") return bashCompletionScript();
  if (shell == "fish") return fishCompletionScript();
  return {};
}

// Candidate addresses listed under an error's "details" for the text form.
std::string candidateLines(const std::optional<JSONValue>& details) {
  std::string out;
  if (!details) return out;
  const JSONValue* candidates = details->member("candidates");
  if (!candidates || !candidates->arrayValue()) return out;
  for (const JSONValue& candidate : *candidates->arrayValue()) {
    const JSONValue::Object* members = candidate.objectValue();
    if (!members) continue;
    for (const auto& [key, value] : *members) {
      if (key != "address") continue;
      if (auto address = value.stringValue()) out += "  " + TextEscapes::escape(*address) + "\n";
      break;
    }
  }
  return out;
}

// Commands that only read open the library with one read-only connection.
LibraryAccess accessOf(const CommandSpec& spec) {
  static const std::set<std::string> readers = {"list",     "search", "show",    "tags list",
                                                "pin list", "cat",    "outline", "search-in"};
  return readers.count(spec.key()) ? LibraryAccess::readOnly : LibraryAccess::readWrite;
}

int runCommand(const ParsedCommand& parsed, const AutomationContext& context, const CLIIO& io,
               const HandlerLookup& handlers) {
  std::optional<CommandHandler> handler = handlers(parsed.spec.path);
  if (!handler) {
    return reportError(AutomationError(ErrorCode::internal, "Not implemented: " + parsed.spec.key()), parsed.format(),
                       io);
  }
  CommandEnvironment environment{context, io,
                                 std::make_shared<LibraryProvider>(parsed.dataDir, context, accessOf(parsed.spec))};
  try {
    (*handler)(parsed, environment);
    return 0;
  } catch (const AutomationError& error) {
    return reportError(error, parsed.format(), io);
  } catch (const std::exception& error) {
    // A body should only throw AutomationError; anything else is still
    // reported in the fixed shape rather than ending the process.
    return reportError(AutomationError(ErrorCode::internal, error.what()), parsed.format(), io);
  }
}

}  // namespace

int reportError(const AutomationError& error, OutputFormat format, const CLIIO& io) {
  if (format == OutputFormat::json) {
    io.write(RecordWriter::jsonLine(error.jsonValue()));
  } else {
    io.writeError("Error: " + error.message + "\n" + candidateLines(error.details));
  }
  return error.exitStatus();
}

int run(const std::vector<std::string>& arguments, const AutomationContext& context, const CLIIO& io,
        const HandlerLookup& handlers) {
  ParseOutcome outcome;
  try {
    outcome = parse(arguments);
  } catch (const AutomationError& error) {
    return reportError(error, errorFormat(arguments), io);
  }
  if (auto* help = std::get_if<HelpOutcome>(&outcome)) {
    io.write(help->text + "\n");
    return 0;
  }
  if (auto* completion = std::get_if<CompletionOutcome>(&outcome)) {
    io.write(completionScript(completion->shell));
    return 0;
  }
  if (std::holds_alternative<VersionOutcome>(outcome)) {
    io.write(std::string(AutomationVersion::display) + "\n");
    return 0;
  }
  return runCommand(std::get<ParsedCommand>(outcome), context, io, handlers);
}

int run(const std::vector<std::string>& arguments, const AutomationContext& context, const CLIIO& io) {
  return run(arguments, context, io, [](const std::vector<std::string>& path) { return builtInHandler(path); });
}

std::optional<CommandHandler> builtInHandler(const std::vector<std::string>& path) {
  const auto& registry = handlerRegistry();
  auto found = registry.find(path);
  if (found == registry.end()) return std::nullopt;
  return found->second;
}

}  // namespace ravo::RavoNotesCLI
