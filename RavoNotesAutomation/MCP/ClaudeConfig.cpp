#include "RavoNotesAutomation/MCP/ClaudeConfig.h"

#include "RavoNotesAutomation/JSON/JSONValue.h"
#include "RavoNotesAutomation/MCP/ScopeTagLookup.h"
#include "RavoNotesAutomation/Service/NoteScope.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::ClaudeConfig {

namespace {

std::string jsonString(std::string_view text) {
  return JSONValue(text).text(false);
}

}  // namespace

std::vector<std::string> cleanedTags(const std::vector<std::string>& tags) {
  std::vector<std::string> cleaned;
  for (const auto& tag : tags) {
    std::string entry = unicode::trimmed(tag);
    if (!entry.empty() && entry.front() == '#') entry = unicode::trimmed(std::string_view(entry).substr(1));
    if (!entry.empty()) cleaned.push_back(std::move(entry));
  }
  return cleaned;
}

std::vector<std::string> serverArguments(const std::vector<std::string>& onlyTags,
                                         const std::vector<std::string>& excludeTags) {
  std::vector<std::string> arguments = {"mcp-server"};
  if (const auto only = cleanedTags(onlyTags); !only.empty()) {
    arguments.push_back("--only-tags");
    arguments.push_back(joined(only, ","));
  }
  if (const auto exclude = cleanedTags(excludeTags); !exclude.empty()) {
    arguments.push_back("--exclude-tags");
    arguments.push_back(joined(exclude, ","));
  }
  return arguments;
}

std::string desktopConfig(std::string_view command, const std::vector<std::string>& onlyTags,
                          const std::vector<std::string>& excludeTags) {
  std::vector<std::string> arguments;
  for (const auto& argument : serverArguments(onlyTags, excludeTags)) arguments.push_back(jsonString(argument));
  std::string text;
  text += "{\n";
  text += "  \"mcpServers\": {\n";
  text += "    " + jsonString(serverName) + ": {\n";
  text += "      \"command\": " + jsonString(command) + ",\n";
  text += "      \"args\": [" + joined(arguments, ", ") + "]\n";
  text += "    }\n";
  text += "  }\n";
  text += "}";
  return text;
}

UnknownTags unknownTags(const std::vector<std::string>& onlyTags, const std::vector<std::string>& excludeTags,
                        const AppDatabase& database) {
  // The cleaned entries hold no comma (the settings split at commas first),
  // so joining them gives the list the scope's normalisation reads.
  const auto [onlyNames, onlyKeys] = NoteScope::tagNamesAndKeys(joined(cleanedTags(onlyTags), ","));
  const auto [excludeNames, excludeKeys] = NoteScope::tagNamesAndKeys(joined(cleanedTags(excludeTags), ","));
  try {
    auto [only, exclude] = unknownScopeTags(onlyNames, onlyKeys, excludeNames, excludeKeys, database);
    return {std::move(only), std::move(exclude)};
  } catch (const std::exception& error) {
    log::Logger("app").error(std::string("could not look up the scope tags: ") + error.what());
    return {};
  }
}

std::string shellQuoted(std::string_view word) {
  std::string quoted = "'";
  for (char c : word) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

std::string codeCommand(std::string_view command, const std::vector<std::string>& onlyTags,
                        const std::vector<std::string>& excludeTags) {
  std::vector<std::string> words = {"claude mcp add " + std::string(serverName) + " --", shellQuoted(command)};
  const auto arguments = serverArguments(onlyTags, excludeTags);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const bool plain = i == 0 || arguments[i].rfind("--", 0) == 0;
    words.push_back(plain ? arguments[i] : shellQuoted(arguments[i]));
  }
  return joined(words, " ");
}

}  // namespace ravo::ClaudeConfig
