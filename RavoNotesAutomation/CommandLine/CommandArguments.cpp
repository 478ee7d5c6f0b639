#include "RavoNotesAutomation/CommandLine/CommandArguments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::RavoNotesCLI {

std::optional<std::string> filenameOption(const ParsedCommand& command) {
  std::optional<std::string> value = command.value("--filename");
  if (!value || unicode::trimmed(*value).empty()) return std::nullopt;
  return value;
}

std::string tagArgument(const std::string& name, const std::optional<std::string>& positional,
                        const std::optional<std::string>& option) {
  if (positional && option) {
    throw AutomationError(ErrorCode::usage, "Provide the tag as an argument or option, not both");
  }
  if (positional) return *positional;
  if (option) return *option;
  throw AutomationError(ErrorCode::usage, "<" + name + "> is required");
}

std::string requiredContent(const ParsedCommand& command, const CLIIO& io, std::int64_t limit) {
  if (auto given = command.value("--content")) return *given;
  std::string content = command.content(io, limit);
  if (content.empty()) throw AutomationError(ErrorCode::usage, "Content is required");
  return content;
}

fs::UniqueFd openAttachmentForReading(const std::filesystem::path& file, const std::string& name) {
  const AutomationError notFound(ErrorCode::attachmentNotFound, "Attachment not found: " + name);
  fs::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) throw notFound;
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) throw notFound;
  // Reads of a regular file never block; drop the flag so they behave plainly.
  int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) (void)::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

void copyToStandardOutput(const fs::UniqueFd& file, const CLIIO& io) {
  std::string block(1'048'576, '\0');
  while (true) {
    ssize_t got = ::read(file.get(), block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throw AutomationError(ErrorCode::internal,
                            std::string("The attachment could not be read: ") + std::strerror(errno));
    }
    if (got == 0) return;
    std::string_view bytes(block.data(), static_cast<std::size_t>(got));
    if (io.writeChecked) {
      try {
        io.writeChecked(bytes);
      } catch (const std::system_error& error) {
        throw AutomationError(ErrorCode::internal,
                              std::string("The attachment could not be written: ") + error.code().message());
      }
    } else {
      io.write(bytes);
    }
  }
}

}  // namespace ravo::RavoNotesCLI
