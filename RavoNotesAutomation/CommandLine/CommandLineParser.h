#pragma once
// The tool's own argument parser. It turns the process arguments into one
// ParseOutcome by matching them against the command table; it knows no command
// by itself. Every command line it cannot parse fails with a usage
// AutomationError whose message already holds its "Help:", "Usage:" and
// "See '...'" lines. The parser reads nothing and changes nothing.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CLIIO.h"
#include "RavoNotesAutomation/CommandLine/CommandTable.h"
#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Common/OutputFormat.h"

namespace ravo {

// What the parser makes of a command line for one command.
struct ParsedCommand {
  struct Occurrence {
    std::string option;                // the canonical long name
    std::optional<std::string> value;  // absent for a flag
    bool operator==(const Occurrence&) const = default;
  };

  CommandSpec spec;
  std::vector<std::string> positionals;
  std::vector<Occurrence> ordered;  // every occurrence but --data-dir, in order
  std::optional<std::string> dataDir;

  // The value of the last occurrence of `option` that carries one.
  [[nodiscard]] std::optional<std::string> value(const std::string& option) const;
  // Whether `option` occurs at all.
  [[nodiscard]] bool has(const std::string& option) const;
  // The format named by --format: json, csv, else tsv.
  [[nodiscard]] OutputFormat format() const;
  // The content of a writing command: the last --content value; else, when
  // standard input is a terminal, the empty text; else standard input decoded
  // as UTF-8 (invalid sequences become U+FFFD), never unescaped. At most
  // `limit` bytes are read; more fails with a usage error.
  [[nodiscard]] std::string content(const CLIIO& io, std::int64_t limit) const;
  // The first positional argument, if any.
  [[nodiscard]] std::optional<std::string> positional(std::size_t index) const;
};

struct HelpOutcome {
  std::string text;
};
struct CompletionOutcome {
  std::string shell;
};
struct VersionOutcome {};

using ParseOutcome = std::variant<ParsedCommand, HelpOutcome, CompletionOutcome, VersionOutcome>;

namespace RavoNotesCLI {

// Parses the full argument list, program name first. Throws AutomationError
// (code usage) for a command line it cannot parse.
[[nodiscard]] ParseOutcome parse(const std::vector<std::string>& arguments);

// The format in which a parse failure of these arguments is reported.
[[nodiscard]] OutputFormat errorFormat(const std::vector<std::string>& arguments);

// A usage error with its Help, Usage and See lines. `hint` is an option label
// and its help text; `commandPath` the command's words joined with blanks
// (empty for the tool itself).
[[nodiscard]] AutomationError usageError(const std::string& message,
                                         const std::optional<std::pair<std::string, std::string>>& hint,
                                         const std::string& commandPath);

// Whether a word looks like an option: it begins with '-' and is not "-".
[[nodiscard]] bool looksLikeOption(const std::string& word);

}  // namespace RavoNotesCLI
}  // namespace ravo
