#include "RavoNotesAutomation/CommandLine/CompletionScripts.h"

#include <map>

#include "RavoNotesCore/Support/Strings.h"

namespace ravo::RavoNotesCLI {
namespace {

// Values offered after an option, by its long name (sorted by name).
const std::map<std::string, std::vector<std::string>>& completionValues() {
  static const std::map<std::string, std::vector<std::string>> value = {
      {"--format", {"tsv", "csv", "json"}},
      {"--location", {"notes", "trash", "archive", "all"}},
      {"--position", {"beginning", "end"}},
  };
  return value;
}

std::string lines(std::initializer_list<const char*> items) {
  std::string out;
  for (const char* item : items) {
    out += item;
    out += '\n';
  }
  return out;
}

bool isGroup(const std::string& word) {
  return CommandSpec::subcommandsByGroup().count(word) > 0;
}

std::string topLevelWords() {
  return joined(CommandSpec::topLevelNames(), " ");
}

std::string groupWords() {
  std::vector<std::string> groups;
  for (const auto& [group, subs] : CommandSpec::subcommandsByGroup()) groups.push_back(group);
  return joined(groups, " ");
}

}  // namespace

std::string zshOptionSpecs(const CommandSpec& spec) {
  std::vector<std::string> specs;
  for (const OptionSpec& option : spec.options) {
    std::vector<std::string> names;
    if (option.shortName) names.push_back(std::string("-") + *option.shortName);
    names.push_back(option.longName);
    for (const std::string& alias : option.aliases) names.push_back(alias);
    std::string suffix;
    if (option.valueName) {
      suffix = "=:" + *option.valueName + ":";
      if (auto values = completionValues().find(option.longName); values != completionValues().end()) {
        suffix += "(" + joined(values->second, " ") + ")";
      } else if (option.longName == "--data-dir") {
        suffix += "_files -/";
      } else {
        suffix += " ";
      }
    }
    for (const std::string& name : names) specs.push_back("'" + name + suffix + "'");
  }
  return joined(specs, " ");
}

std::vector<std::string> bashOptionWords(const CommandSpec& spec) {
  std::vector<std::string> words;
  for (const OptionSpec& option : spec.options) {
    if (option.shortName) words.push_back(std::string("-") + *option.shortName);
    words.push_back(option.longName);
    for (const std::string& alias : option.aliases) words.push_back(alias);
  }
  words.push_back("-h");
  words.push_back("--help");
  return words;
}

std::string zshCompletionScript() {
  std::string out = lines({
      "#compdef ravonotes",
      "",
      "_ravonotes() {",
      "  local curcontext=\"$curcontext\" state line",
      "  typeset -A opt_args",
      "  _arguments -C \\",
      "    '(- *)'{-h,--help}'[Show help information.]' \\",
      "    '(- *)'{-v,--version}'[Show the version.]' \\",
      "    '--data-dir=:path:_files -/' \\",
      "    '--generate-completion-script=:shell:(zsh bash fish)' \\",
      "    '1: :->command' \\",
      "    '*:: :->args' && return",
      "",
      "  case $state in",
      "    command)",
  });
  out += "      compadd -- help " + topLevelWords() + "\n";
  out += lines({"      ;;", "    args)", "      case $words[1] in", "        help)"});
  out += "          compadd -- all " + topLevelWords() + "\n";
  out += "          ;;\n";
  for (const std::string& word : CommandSpec::topLevelNames()) {
    if (isGroup(word)) {
      const auto& subs = CommandSpec::subcommandsByGroup().at(word);
      out += "        " + word + ")\n";
      out += "          if (( CURRENT == 2 )); then\n";
      out += "            compadd -- " + joined(subs, " ") + "\n";
      out += "            return\n";
      out += "          fi\n";
      out += "          case $words[2] in\n";
      for (const std::string& sub : subs) {
        if (const CommandSpec* spec = CommandSpec::byPath({word, sub})) {
          out += "            " + sub + ") _arguments " + zshOptionSpecs(*spec) + " ;;\n";
        }
      }
      out += "          esac\n";
      out += "          ;;\n";
    } else if (const CommandSpec* spec = CommandSpec::byPath({word})) {
      out += "        " + word + ") _arguments " + zshOptionSpecs(*spec) + " ;;\n";
    }
  }
  out += lines({"      esac", "      ;;", "  esac", "}", "", "_ravonotes \"$@\""});
  return out;
}

std::string bashCompletionScript() {
  std::string out = lines({
      "# bash completion for ravonotes",
      "",
      "_ravonotes() {",
      "  local cur prev cmd sub i word",
      "  COMPREPLY=()",
      "  cur=\"${COMP_WORDS[COMP_CWORD]}\"",
      "  prev=\"${COMP_WORDS[COMP_CWORD-1]}\"",
      "",
      "  case \"$prev\" in",
      "    --data-dir) COMPREPLY=($(compgen -d -- \"$cur\")); return ;;",
      "    --generate-completion-script) COMPREPLY=($(compgen -W \"zsh bash fish\" -- \"$cur\")); return ;;",
  });
  for (const auto& [option, values] : completionValues()) {
    out += "    " + option + ") COMPREPLY=($(compgen -W \"" + joined(values, " ") + "\" -- \"$cur\")); return ;;\n";
  }
  out += lines({
      "  esac",
      "",
      "  cmd=\"\"; sub=\"\"",
      "  for (( i = 1; i < COMP_CWORD; i++ )); do",
      "    word=\"${COMP_WORDS[i]}\"",
      "    case \"$word\" in",
      "      --data-dir) (( i++ )); continue ;;",
      "      -*) continue ;;",
      "    esac",
      "    if [[ -z \"$cmd\" ]]; then cmd=\"$word\"; elif [[ -z \"$sub\" ]]; then sub=\"$word\"; fi",
      "  done",
      "",
      "  if [[ -z \"$cmd\" ]]; then",
  });
  out += "    COMPREPLY=($(compgen -W \"help --help --version --data-dir --generate-completion-script " +
         topLevelWords() + "\" -- \"$cur\"))\n";
  out += lines({"    return", "  fi", "", "  case \"$cmd\" in"});
  out += "    help) COMPREPLY=($(compgen -W \"all " + topLevelWords() + "\" -- \"$cur\")) ;;\n";
  for (const std::string& word : CommandSpec::topLevelNames()) {
    if (isGroup(word)) {
      const auto& subs = CommandSpec::subcommandsByGroup().at(word);
      out += "    " + word + ")\n";
      out += "      case \"$sub\" in\n";
      for (const std::string& sub : subs) {
        if (const CommandSpec* spec = CommandSpec::byPath({word, sub})) {
          out += "        " + sub + ") COMPREPLY=($(compgen -W \"" + joined(bashOptionWords(*spec), " ") +
                 "\" -- \"$cur\")) ;;\n";
        }
      }
      out += "        *) COMPREPLY=($(compgen -W \"" + joined(subs, " ") + " --help\" -- \"$cur\")) ;;\n";
      out += "      esac\n";
      out += "      ;;\n";
    } else if (const CommandSpec* spec = CommandSpec::byPath({word})) {
      out += "    " + word + ") COMPREPLY=($(compgen -W \"" + joined(bashOptionWords(*spec), " ") +
             "\" -- \"$cur\")) ;;\n";
    }
  }
  out += lines({"  esac", "}", "", "complete -F _ravonotes ravonotes"});
  return out;
}

std::string fishCompletionScript() {
  std::string out = lines({
      "# fish completion for ravonotes",
      "",
      "complete -c ravonotes -f",
      "complete -c ravonotes -s h -l help -d 'Show help information'",
      "complete -c ravonotes -s v -l version -d 'Show the version'",
      "complete -c ravonotes -l data-dir -r -F -d 'Use the library in this folder'",
      "complete -c ravonotes -l generate-completion-script -x -a 'zsh bash fish'",
      "",
  });
  const std::string words = topLevelWords();
  out += "complete -c ravonotes -n 'not __fish_seen_subcommand_from help " + words + "' -a 'help " + words + "'\n";
  out += "complete -c ravonotes -n '__fish_seen_subcommand_from help' -a 'all " + words + "'\n";
  for (const auto& [group, subs] : CommandSpec::subcommandsByGroup()) {
    const std::string subWords = joined(subs, " ");
    out += "complete -c ravonotes -n '__fish_seen_subcommand_from " + group + "; and not __fish_seen_subcommand_from " +
           subWords + "' -a '" + subWords + "'\n";
  }
  out += "\n";
  const std::string groups = groupWords();
  for (const CommandSpec& spec : CommandSpec::all()) {
    std::string condition =
        spec.path.size() == 2
            ? "__fish_seen_subcommand_from " + spec.path[0] + "; and __fish_seen_subcommand_from " + spec.path[1]
            : "__fish_seen_subcommand_from " + spec.path[0] + "; and not __fish_seen_subcommand_from " + groups;
    for (const OptionSpec& option : spec.options) {
      std::string line = "complete -c ravonotes -n '" + condition + "'";
      if (option.shortName) line += std::string(" -s ") + *option.shortName;
      line += " -l " + option.longName.substr(2);
      if (option.valueName) {
        if (auto values = completionValues().find(option.longName); values != completionValues().end()) {
          line += " -x -a '" + joined(values->second, " ") + "'";
        } else if (option.longName == "--data-dir") {
          line += " -r -F";
        } else {
          line += " -r";
        }
      }
      out += line + "\n";
      for (const std::string& alias : option.aliases) {
        out += "complete -c ravonotes -n '" + condition + "' -l " + alias.substr(2) + " -r\n";
      }
    }
  }
  return out;
}

}  // namespace ravo::RavoNotesCLI
