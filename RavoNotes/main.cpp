// The application's entry. The window system is not part of this build yet;
// every launch runs the library start-up (with --prepare-library-only, that is
// all it is asked to do) and reports what it prepared.
#include <iostream>
#include <string>
#include <vector>

#include "RavoNotes/Startup/LibraryStartup.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv, argv + argc);
  return ravo::app::runLibraryStartup(arguments, ravo::processEnvironment(), std::cout, std::cerr);
}
