#include "RavoNotesAutomation/CommandLine/CommandLineParser.h"

#include <algorithm>
#include <limits>

#include "RavoNotesAutomation/CommandLine/HelpPages.h"
#include "RavoNotesAutomation/Common/TextEscapes.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

// --- ParsedCommand -----------------------------------------------------------

std::optional<std::string> ParsedCommand::value(const std::string& option) const {
  for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
    if (it->option == option && it->value) return it->value;
  }
  return std::nullopt;
}

bool ParsedCommand::has(const std::string& option) const {
  return std::any_of(ordered.begin(), ordered.end(), [&](const Occurrence& o) { return o.option == option; });
}

OutputFormat ParsedCommand::format() const {
  auto raw = value("--format");
  if (raw == "json") return OutputFormat::json;
  if (raw == "csv") return OutputFormat::csv;
  return OutputFormat::tsv;
}

std::optional<std::string> ParsedCommand::positional(std::size_t index) const {
  if (index < positionals.size()) return positionals[index];
  return std::nullopt;
}

std::string ParsedCommand::content(const CLIIO& io, std::int64_t limit) const {
  if (auto given = value("--content")) return *given;
  if (io.stdinIsTTY) return {};
  // One byte more than accepted tells an input of exactly the limit from a longer one.
  std::string bytes = io.readStdinLimited(limit + 1);
  if (static_cast<std::int64_t>(bytes.size()) > limit) {
    throw AutomationError(ErrorCode::usage, "Standard input is larger than " + std::to_string(limit) + " bytes");
  }
  if (unicode::isValidUtf8(bytes)) return bytes;
  return unicode::fromScalars(unicode::scalars(bytes));
}

namespace RavoNotesCLI {
namespace {

using Words = std::vector<std::string>;

[[noreturn]] void failForTool(const std::string& message) {
  throw usageError(message, std::nullopt, "");
}

bool isValidInteger(const std::string& text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return false;
  // Accumulate as a negative number so that INT64_MIN fits.
  std::int64_t total = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    if (total < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return false;
    total = total * 10 - digit;
  }
  return negative || total != std::numeric_limits<std::int64_t>::min();
}

bool isHelpWord(const std::string& word) {
  return word == "-h" || word == "--help";
}

bool startsWith(const std::string& text, std::string_view prefix) {
  return text.rfind(prefix, 0) == 0;
}

bool isGroup(const std::string& word) {
  return CommandSpec::subcommandsByGroup().count(word) > 0;
}

bool isSubcommand(const std::string& group, const std::string& word) {
  const auto& subs = CommandSpec::subcommandsByGroup().at(group);
  return std::find(subs.begin(), subs.end(), word) != subs.end();
}

std::optional<std::string> defaultSubcommand(const std::string& group) {
  auto found = CommandSpec::defaultSubcommands().find(group);
  if (found == CommandSpec::defaultSubcommands().end()) return std::nullopt;
  return found->second;
}

ParseOutcome parseHelpRequest(const Words& words) {
  Words collected;
  for (const std::string& word : words) {
    if (isHelpWord(word)) break;
    if (looksLikeOption(word)) failForTool("Unknown option '" + word + "'");
    collected.push_back(word);
  }
  if (collected.empty()) return HelpOutcome{fullOverview()};
  if (collected.size() == 1 && collected[0] == "all") return HelpOutcome{allCommandsHelp()};
  Words matched;
  std::optional<std::string> page;
  for (const std::string& word : collected) {
    Words next = matched;
    next.push_back(word);
    auto nextPage = helpPage(next);
    if (!nextPage) break;
    matched = std::move(next);
    page = std::move(nextPage);
  }
  if (page) return HelpOutcome{*page};
  return HelpOutcome{shortCommandList()};
}

ParseOutcome parseCompletionShell(const std::optional<std::string>& shell) {
  if (!shell) failForTool("Missing value for '--generate-completion-script <shell>'");
  if (*shell != "zsh" && *shell != "bash" && *shell != "fish") {
    failForTool("The value '" + *shell +
                "' is invalid for '--generate-completion-script <shell>'. Please provide one of 'zsh', 'bash' or "
                "'fish'.");
  }
  return CompletionOutcome{*shell};
}

// The label of a valued option as typed: "--limit <limit>", "-o <offset>".
std::string labelFor(const std::string& typedName, const OptionSpec& option) {
  return typedName + " <" + option.valueName.value_or("") + ">";
}

ParseOutcome parseCommand(const CommandSpec& spec, const Words& words, std::optional<std::string> dataDir) {
  const std::string path = spec.key();
  auto failure = [&](const std::string& message, const OptionSpec* hintOption = nullptr,
                     const std::string& label = "") {
    std::optional<std::pair<std::string, std::string>> hint;
    if (hintOption) {
      if (auto help = optionHelp(path, hintOption->longName)) hint = std::make_pair(label, *help);
    }
    return usageError(message, hint, path);
  };

  ParsedCommand parsed;
  parsed.spec = spec;
  bool endOfOptions = false;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (endOfOptions || !looksLikeOption(word)) {
      const bool roomLeft = !spec.arguments.empty() &&
                            (spec.arguments.back().variadic || parsed.positionals.size() < spec.arguments.size());
      if (!roomLeft) throw failure("Unexpected argument '" + word + "'");
      parsed.positionals.push_back(word);
      continue;
    }
    if (word == "--") {
      endOfOptions = true;
      continue;
    }
    if (isHelpWord(word)) return HelpOutcome{helpPage(spec.path).value_or("")};

    const OptionSpec* option = nullptr;
    std::string typedName;
    std::optional<std::string> attached;
    if (startsWith(word, "--")) {
      auto equals = word.find('=');
      typedName = word.substr(0, equals);
      if (equals != std::string::npos) attached = word.substr(equals + 1);
      option = spec.option(typedName);
    } else if (word.size() == 2) {
      typedName = word;
      option = spec.option(word[1]);
    } else if (word.size() >= 3 && word[2] == '=') {
      typedName = word.substr(0, 2);
      attached = word.substr(3);
      option = spec.option(word[1]);
    }
    if (!option) {
      if (spec.path == Words{"search"}) {
        throw AutomationError(ErrorCode::usage, "Query starts with \"-\". Use --query to pass it");
      }
      throw failure("Unknown option '" + word + "'");
    }

    if (option->isFlag()) {
      if (attached) throw failure("The option '" + typedName + "' does not take a value");
      parsed.ordered.push_back({option->longName, std::nullopt});
      continue;
    }

    const std::string label = labelFor(typedName, *option);
    std::string value;
    if (attached) {
      value = *attached;
    } else if (i + 1 < words.size() && (option->freeText || !looksLikeOption(words[i + 1]))) {
      value = words[++i];
    } else {
      throw failure("Missing value for '" + label + "'", option, label);
    }
    if (option->longName == "--format" && !outputFormatFromRaw(value)) {
      throw failure(
          "The value '" + value + "' is invalid for '" + label + "'. Please provide one of 'tsv', 'csv' or 'json'.",
          option, label);
    }
    if (option->integer && !isValidInteger(value)) {
      throw failure("The value '" + value + "' is invalid for '" + label + "'", option, label);
    }
    if (option->longName == "--data-dir") {
      dataDir = value;
      continue;
    }
    if (option->escapes) value = TextEscapes::unescape(value);
    parsed.ordered.push_back({option->longName, std::move(value)});
  }
  parsed.dataDir = std::move(dataDir);
  return parsed;
}

ParseOutcome resolveCommand(const std::string& word, Words rest, std::optional<std::string> dataDir) {
  const auto& topLevel = CommandSpec::topLevelNames();
  if (std::find(topLevel.begin(), topLevel.end(), word) == topLevel.end()) {
    failForTool("Unexpected argument '" + word + "'");
  }
  Words path = {word};
  if (isGroup(word)) {
    std::optional<std::size_t> deciding;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      if (rest[i] == "--data-dir") {
        ++i;
        continue;
      }
      if (startsWith(rest[i], "--data-dir=")) continue;
      deciding = i;
      break;
    }
    if (deciding && isSubcommand(word, rest[*deciding])) {
      path.push_back(rest[*deciding]);
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(*deciding));
    } else if (deciding && isHelpWord(rest[*deciding])) {
      return HelpOutcome{helpPage({word}).value_or("")};
    } else if (auto fallback = defaultSubcommand(word)) {
      path.push_back(*fallback);
    } else {
      return HelpOutcome{helpPage({word}).value_or("")};
    }
  }
  const CommandSpec* spec = CommandSpec::byPath(path);
  if (!spec) failForTool("Unexpected argument '" + word + "'");
  return parseCommand(*spec, rest, std::move(dataDir));
}

// The command a failing command line was probably aimed at, for its format.
const CommandSpec* specForArguments(const std::vector<std::string>& arguments) {
  std::size_t i = 1;
  auto skipDataDir = [&] {
    while (i < arguments.size()) {
      if (arguments[i] == "--data-dir") {
        i += 2;
      } else if (startsWith(arguments[i], "--data-dir=")) {
        i += 1;
      } else {
        break;
      }
    }
  };
  skipDataDir();
  if (i >= arguments.size()) return nullptr;
  const std::string& first = arguments[i];
  const auto& topLevel = CommandSpec::topLevelNames();
  if (std::find(topLevel.begin(), topLevel.end(), first) == topLevel.end()) return nullptr;
  Words path = {first};
  if (isGroup(first)) {
    ++i;
    skipDataDir();
    if (i < arguments.size() && isSubcommand(first, arguments[i])) {
      path.push_back(arguments[i]);
    } else if (auto fallback = defaultSubcommand(first)) {
      path.push_back(*fallback);
    } else {
      return nullptr;
    }
  }
  return CommandSpec::byPath(path);
}

}  // namespace

bool looksLikeOption(const std::string& word) {
  return !word.empty() && word[0] == '-' && word != "-";
}

AutomationError usageError(const std::string& message, const std::optional<std::pair<std::string, std::string>>& hint,
                           const std::string& commandPath) {
  std::string text = message;
  if (hint) text += "\nHelp:  " + hint->first + "  " + hint->second;
  if (auto usage = usageLines().find(commandPath); usage != usageLines().end()) {
    text += "\nUsage: " + usage->second;
  }
  text += "\n  See 'ravonotes";
  if (!commandPath.empty()) text += " " + commandPath;
  text += " --help' for more information.";
  return AutomationError(ErrorCode::usage, text);
}

ParseOutcome parse(const std::vector<std::string>& arguments) {
  Words words(arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  if (words.empty()) return HelpOutcome{fullOverview()};
  std::optional<std::string> dataDir;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (isHelpWord(word)) return HelpOutcome{fullOverview()};
    if (word == "-v" || word == "--version") return VersionOutcome{};
    if (word == "help") return parseHelpRequest(Words(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end()));
    if (word == "--generate-completion-script") {
      std::optional<std::string> shell;
      if (i + 1 < words.size() && !looksLikeOption(words[i + 1])) shell = words[i + 1];
      return parseCompletionShell(shell);
    }
    if (startsWith(word, "--generate-completion-script=")) {
      return parseCompletionShell(word.substr(std::string_view("--generate-completion-script=").size()));
    }
    if (word == "--data-dir") {
      if (i + 1 >= words.size() || looksLikeOption(words[i + 1])) {
        failForTool("Missing value for '--data-dir <path>'");
      }
      dataDir = words[++i];
      continue;
    }
    if (startsWith(word, "--data-dir=")) {
      dataDir = word.substr(std::string_view("--data-dir=").size());
      continue;
    }
    if (looksLikeOption(word)) failForTool("Unknown option '" + word + "'");
    return resolveCommand(word, Words(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end()), dataDir);
  }
  return HelpOutcome{fullOverview()};
}

OutputFormat errorFormat(const std::vector<std::string>& arguments) {
  const CommandSpec* spec = specForArguments(arguments);
  OutputFormat format = OutputFormat::tsv;
  for (std::size_t i = 1; i < arguments.size();) {
    const std::string& word = arguments[i];
    if (word == "--") break;
    if (word == "--format") {
      if (i + 1 < arguments.size()) {
        if (auto named = outputFormatFromRaw(arguments[i + 1])) format = *named;
      }
      i += 2;
      continue;
    }
    if (startsWith(word, "--format=")) {
      if (auto named = outputFormatFromRaw(word.substr(9))) format = *named;
      i += 1;
      continue;
    }
    if (looksLikeOption(word) && word.find('=') != std::string::npos) {
      i += 1;
      continue;
    }
    if (looksLikeOption(word) && spec) {
      const OptionSpec* option = nullptr;
      if (startsWith(word, "--")) {
        option = spec->option(word);
      } else if (word.size() == 2) {
        option = spec->option(word[1]);
      }
      if (option && !option->isFlag() && i + 1 < arguments.size() &&
          (option->freeText || !looksLikeOption(arguments[i + 1]))) {
        i += 2;
        continue;
      }
    }
    i += 1;
  }
  return format;
}

}  // namespace RavoNotesCLI
}  // namespace ravo
