#pragma once
// Argument rules shared by the command bodies, checked before a body opens
// the library so that a wrong command line never touches it. Each throws
// AutomationError (code usage unless stated).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "RavoNotesAutomation/CommandLine/CommandLineParser.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo::RavoNotesCLI {

// The last --filename value, or none when it is blank (an earlier one is not
// consulted). The value is returned untrimmed.
[[nodiscard]] std::optional<std::string> filenameOption(const ParsedCommand& command);

// One of a positional value and an option value: both fail with "Provide the
// tag as an argument or option, not both", neither with "<name> is required".
[[nodiscard]] std::string tagArgument(const std::string& name, const std::optional<std::string>& positional,
                                      const std::optional<std::string>& option);

// The content of append and overwrite: the last --content value as typed
// (also when empty); else standard input when it is no terminal and not
// empty; else "Content is required".
[[nodiscard]] std::string requiredContent(const ParsedCommand& command, const CLIIO& io, std::int64_t limit);

// Opens an attachment file read-only without following a final symbolic link
// and checks that it is a regular file; otherwise attachment_not_found
// "Attachment not found: <name>".
[[nodiscard]] fs::UniqueFd openAttachmentForReading(const std::filesystem::path& file, const std::string& name);

// Copies the file to standard output in blocks of 1 MiB through writeChecked
// when the I/O has it. Read failures are internal "The attachment could not be
// read: ...", write failures internal "The attachment could not be written: ...".
void copyToStandardOutput(const fs::UniqueFd& file, const CLIIO& io);

// The largest standard input the writing commands take as note text.
inline constexpr std::int64_t kMaxContentBytes = 104'857'600;

}  // namespace ravo::RavoNotesCLI
