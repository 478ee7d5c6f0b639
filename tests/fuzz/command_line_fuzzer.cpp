// The command-line parser and the run's error reporting on arbitrary argument
// lists: the input is split at NUL bytes into arguments after the program name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CommandRun.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments = {"ravonotes"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  arguments.push_back(current);
  (void)ravo::RavoNotesCLI::errorFormat(arguments);
  std::string out, err;
  ravo::CLIIO io;
  io.readStdin = [] { return std::string(); };
  io.write = [&](std::string_view bytes) { out.append(bytes); };
  io.writeError = [&](std::string_view text) { err.append(text); };
  static const ravo::AutomationContext context = ravo::AutomationContext::isolated({});
  int status =
      ravo::RavoNotesCLI::run(arguments, context, io, [](const std::vector<std::string>&) { return std::nullopt; });
  if (status != 0 && status != 1 && status != 64) __builtin_trap();
  return 0;
}
