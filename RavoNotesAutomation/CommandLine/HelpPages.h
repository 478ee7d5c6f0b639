#pragma once
// The help pages of `ravonotes`: the full overview, the short command list,
// one page per command and per command group, and the all-commands page.
//
// Command and group pages are laid out at first use from the command table
// (overview sentence, usage line, options, field lists) plus fixed further
// sections; the results are constant texts without a final line feed. All
// functions are thread-safe.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ravo::RavoNotesCLI {

// The 33 pages, keyed by the path's words joined with one blank, in the order
// of the all-commands page.
const std::vector<std::pair<std::string, std::string>>& helpPages();

// The page of a path ({"tags", "add"}), or none when the path has no page.
[[nodiscard]] std::optional<std::string> helpPage(const std::vector<std::string>& path);

// Printed for no arguments, -h, --help and `help`.
const std::string& fullOverview();
// The overview's first part, pointing at `ravonotes help <subcommand>`.
const std::string& shortCommandList();
// The full overview followed by every page.
const std::string& allCommandsHelp();

// Lays out one entry of an ARGUMENTS, OPTIONS or SUBCOMMANDS section: the
// label in a 24-column field after two blanks, the help text wrapped at 52
// characters from column 26. Lines end with a line feed.
[[nodiscard]] std::string helpEntry(const std::string& label, const std::string& help);
// Breaks text greedily into lines of at most `width` characters, at blanks or
// after a hyphen between two letters.
[[nodiscard]] std::vector<std::string> wrapHelpText(const std::string& text, std::size_t width = 52);

}  // namespace ravo::RavoNotesCLI
