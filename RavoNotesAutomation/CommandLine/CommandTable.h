#pragma once
// The command table of `ravonotes`: every command the tool knows, as data.
//
// Each command is one CommandSpec: its path of one or two words, its positional
// arguments, its options (with short letters, aliases, value names, defaults
// and marks) and its field lists. The parser, the help pages and the completion
// scripts are all made from this table, so a command exists exactly when it has
// a row here. The table and every look-up derived from it are built once, on
// first use (thread-safe), and never change afterwards.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ravo {

// One positional argument of a command.
struct ArgumentSpec {
  std::string name;       // shown in usage lines ("note-id", "tags")
  bool variadic = false;  // only ever the last argument; takes every further word

  bool operator==(const ArgumentSpec&) const = default;
};

// One option of a command.
struct OptionSpec {
  std::string longName;                     // canonical name with its dashes ("--limit")
  std::optional<char> shortName;            // typed after one dash ('o' for -o)
  std::vector<std::string> aliases;         // further long names, with dashes
  std::optional<std::string> valueName;     // absent: a flag that takes no value
  std::optional<std::string> defaultValue;  // shown by help; bodies apply it themselves
  bool escapes = false;                     // value passes through TextEscapes::unescape
  bool repeatable = false;                  // every occurrence has meaning (not enforced)
  bool integer = false;                     // value must be a base-10 64-bit signed integer
  bool freeText = false;                    // value may begin with a dash

  [[nodiscard]] bool isFlag() const { return !valueName.has_value(); }
  bool operator==(const OptionSpec&) const = default;
};

// One command of the table.
struct CommandSpec {
  std::vector<std::string> path;  // one or two words: {"list"}, {"tags", "add"}
  std::vector<ArgumentSpec> arguments;
  std::vector<OptionSpec> options;
  bool acceptsFormat = false;
  std::vector<std::string> defaultFields;
  std::vector<std::string> allFields;
  std::vector<std::string> extraFields;
  bool readsContentFromStdin = false;

  // The path's words joined with one blank ("tags add").
  [[nodiscard]] std::string key() const;

  // The first option, in table order, whose long name or one of whose aliases
  // is exactly `name`; nullptr when none. Points into this spec.
  [[nodiscard]] const OptionSpec* option(const std::string& name) const;
  // The first option whose short letter is `letter`; nullptr when none.
  [[nodiscard]] const OptionSpec* option(char letter) const;

  bool operator==(const CommandSpec&) const = default;

  // The 29 commands in table order.
  static const std::vector<CommandSpec>& all();
  // The command with exactly this path, or nullptr.
  static const CommandSpec* byPath(const std::vector<std::string>& path);
  // The distinct first words of the paths, in table order.
  static const std::vector<std::string>& topLevelNames();
  // For each first word of a two-word path, its second words in table order.
  static const std::map<std::string, std::vector<std::string>>& subcommandsByGroup();
  // tags, attachments and pin default to list; app has no default.
  static const std::map<std::string, std::string>& defaultSubcommands();
};

namespace RavoNotesCLI {

// From a command key (the empty key for the tool itself, a group's name for
// the group) to its usage line: written out in the few rows whose usage is
// not the plain form, made from the row otherwise.
const std::map<std::string, std::string>& usageLines();
// From a command key to a table from long option name to its help text.
const std::map<std::string, std::map<std::string, std::string>>& optionHelpTexts();
// Help texts of options every command has ("--data-dir").
const std::map<std::string, std::string>& globalOptionHelp();
// The help text of an option of a command, falling back on the global help.
[[nodiscard]] std::optional<std::string> optionHelp(const std::string& commandKey, const std::string& longName);
// The overview sentence of a command (the line after "OVERVIEW: " on its page).
[[nodiscard]] std::optional<std::string> overviewSentence(const std::string& commandKey);
// The overview sentence of a command group ("tags"), or none.
[[nodiscard]] std::optional<std::string> groupOverview(const std::string& group);
// Every first word of the table, in table order, with the line the tool's
// overview page gives it.
const std::vector<std::pair<std::string, std::string>>& subcommandSummaries();

}  // namespace RavoNotesCLI

}  // namespace ravo
