// The ravonotes command-line tool.
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CommandRun.h"

int main(int argc, char** argv) {
  // A reader that goes away makes writes fail with EPIPE instead of killing us.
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
