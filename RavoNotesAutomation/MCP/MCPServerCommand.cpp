#include "RavoNotesAutomation/MCP/MCPServerCommand.h"

#include <algorithm>
#include <memory>

#include "RavoNotesAutomation/CommandLine/CommandLineParser.h"
#include "RavoNotesAutomation/CommandLine/CommandRun.h"
#include "RavoNotesAutomation/MCP/LineReader.h"
#include "RavoNotesAutomation/MCP/MCPServer.h"
#include "RavoNotesAutomation/MCP/MCPTools.h"
#include "RavoNotesAutomation/MCP/OffPoolExecutor.h"
#include "RavoNotesAutomation/Service/AutomationError.h"
#include "RavoNotesCore/Support/Unicode.h"

extern char** environ;

namespace ravo::MCPServerCommand {

namespace {

struct SideSource {
  std::string name;  // the option or the variable the value came from
  std::string value;
};

std::optional<SideSource> sideSource(const std::optional<std::string>& option, const std::string& optionName,
                                     const std::map<std::string, std::string>& environment,
                                     const std::string& variable, const std::string& legacyVariable) {
  if (option) return SideSource{optionName, *option};
  if (auto found = environment.find(variable); found != environment.end()) return SideSource{variable, found->second};
  if (auto found = environment.find(legacyVariable); found != environment.end()) {
    return SideSource{legacyVariable, found->second};
  }
  return std::nullopt;
}

std::vector<std::string> splitAtCommas(const std::string& value) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const auto comma = value.find(',', start);
    pieces.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return pieces;
    start = comma + 1;
  }
}

ScopeTags side(const std::optional<std::string>& option, const std::string& optionName,
               const std::map<std::string, std::string>& environment, const std::string& variable,
               const std::string& legacyVariable) {
  const auto source = sideSource(option, optionName, environment, variable, legacyVariable);
  if (!source) return {};
  ScopeTags tags = normalizedTags(splitAtCommas(source->value));
  if (tags.names.empty()) {
    throw AutomationError(ErrorCode::usage, source->name + " names no tag; name at least one tag or leave it out");
  }
  return tags;
}

// Trims white space, line breaks and "#" at both ends, repeatedly.
std::string trimTagPiece(std::string_view piece) {
  std::string text(piece);
  for (;;) {
    std::string trimmed = unicode::trimmed(text);
    const auto first = trimmed.find_first_not_of('#');
    if (first == std::string::npos) return {};
    const auto last = trimmed.find_last_not_of('#');
    trimmed = trimmed.substr(first, last - first + 1);
    if (trimmed == text) return trimmed;
    text = std::move(trimmed);
  }
}

std::map<std::string, std::string> processEnvironment() {
  std::map<std::string, std::string> environment;
  for (char** entry = environ; entry && *entry; ++entry) {
    const std::string_view text(*entry);
    const auto equals = text.find('=');
    if (equals == std::string_view::npos) continue;
    environment.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
  }
  return environment;
}

}  // namespace

ScopeTags normalizedTags(const std::vector<std::string>& pieces) {
  ScopeTags tags;
  for (const auto& piece : pieces) {
    std::string name = trimTagPiece(piece);
    if (name.empty()) continue;
    std::string key = unicode::nfc(unicode::foldCase(unicode::nfc(name)));
    if (std::find(tags.keys.begin(), tags.keys.end(), key) != tags.keys.end()) continue;
    tags.names.push_back(std::move(name));
    tags.keys.push_back(std::move(key));
  }
  return tags;
}

Scope scopeFromOptions(const Options& options) {
  Scope scope;
  scope.only = side(options.onlyTags, "--only-tags", options.environment, "RAVONOTES_MCP_ONLY_TAGS",
                    "QUENDREL_MCP_ONLY_TAGS");
  scope.exclude = side(options.excludeTags, "--exclude-tags", options.environment, "RAVONOTES_MCP_EXCLUDE_TAGS",
                       "QUENDREL_MCP_EXCLUDE_TAGS");
  return scope;
}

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
    text += "ravonotes mcp-server: warning: --exclude-tags names no tag in this library: " +
            hashTagList(missingExclude) + ". It hides nothing; check the spelling.\n";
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

void run(const ParsedCommand& command, CommandEnvironment& environment) {
  Options options;
  options.onlyTags = command.value("--only-tags");
  options.excludeTags = command.value("--exclude-tags");
  options.environment = processEnvironment();
  const Scope scope = scopeFromOptions(options);
  (void)scope;
  MCPTools tools;
  serve(environment.io, tools);
}

}  // namespace ravo::MCPServerCommand
