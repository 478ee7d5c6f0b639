// The ravonotes command-line tool.
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CommandRun.h"

int main(int argc, char** argv) {
  // Writes to a closed pipe or socket fail with EPIPE; standard output's own
  // writer turns that into the signal's ending (CLIIO::standard).
  std::signal(SIGPIPE, SIG_IGN);
  const ravo::CLIIO io = ravo::CLIIO::standard();
  int status =
      ravo::RavoNotesCLI::run(std::vector<std::string>(argv, argv + argc), ravo::AutomationContext::live(), io);
  if (int failure = ravo::CLIIO::standardOutputFailure(); failure != 0 && status == 0) {
    io.writeError(std::string("Error: The output could not be written: ") + std::strerror(failure) + "\n");
    status = 1;
  }
  return status;
}
