#pragma once
// Shell completion scripts for zsh, bash and fish, generated from the command
// table each time they are asked for, so they always offer the commands and
// options of the running tool. Generation never fails. Thread-safe.
#include <string>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CommandTable.h"

namespace ravo::RavoNotesCLI {

[[nodiscard]] std::string zshCompletionScript();
[[nodiscard]] std::string bashCompletionScript();
[[nodiscard]] std::string fishCompletionScript();

// The zsh option specs of one command, joined with blanks.
[[nodiscard]] std::string zshOptionSpecs(const CommandSpec& spec);
// The words bash offers for one command: its option names, then -h and --help.
[[nodiscard]] std::vector<std::string> bashOptionWords(const CommandSpec& spec);

}  // namespace ravo::RavoNotesCLI
