// The ravonotes command-line tool.
#include <csignal>
#include <string>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CommandRun.h"

int main(int argc, char** argv) {
  // A reader that goes away is reported as a failed write, not a killed process.
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> arguments(argv, argv + argc);
  return ravo::RavoNotesCLI::run(arguments, ravo::CLIIO::standard());
}
