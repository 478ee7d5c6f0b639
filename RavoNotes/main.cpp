// The application's entry: reads its own options, then either prepares the
// library and reports it (--prepare-library-only) or runs the application.
// Exit status: 0, 1 when the library could not be prepared, 64 for a usage
// error (which creates and opens nothing).
#include <iostream>
#include <string>
#include <vector>

#include "RavoNotes/App/ShellApplication.h"
#include "RavoNotes/Shell/ProgramOptions.h"
#include "RavoNotes/Startup/LibraryStartup.h"

int main(int argc, char** argv) {
  using ravo::app::ProgramOptions;
  std::vector<std::string> arguments(argv, argv + argc);
  ProgramOptions options;
  try {
    options = ProgramOptions::parse(arguments);
  } catch (const ravo::app::ProgramOptionsError& error) {
    std::cerr << "RavoNotes: " << error.description() << "\nTry 'RavoNotes --help' for more information.\n";
    return ProgramOptions::usageExitStatus;
  }
  switch (options.mode) {
    case ProgramOptions::Mode::help:
      std::cout << ProgramOptions::helpText();
      return 0;
    case ProgramOptions::Mode::prepareLibraryOnly:
      return ravo::app::runLibraryStartup(arguments, ravo::processEnvironment(), std::cout, std::cerr);
    case ProgramOptions::Mode::runApplication:
      break;
  }
  return ravo::app::ShellApplication::create(arguments, ravo::processEnvironment())->runWith(options.targets);
}
