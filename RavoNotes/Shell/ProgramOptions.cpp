#include "RavoNotes/Shell/ProgramOptions.h"

#include <string_view>

namespace ravo::app {
namespace {

constexpr std::string_view dataDirOption = "--data-dir";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

ProgramOptions ProgramOptions::parse(const std::vector<std::string>& arguments) {
  ProgramOptions options;
  bool onlyTargets = false;  // after "--"
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (onlyTargets || argument == "-" || !startsWith(argument, "-")) {
      options.targets.push_back(argument);
    } else if (argument == "--") {
      onlyTargets = true;
    } else if (argument == "--help" || argument == "-h") {
      options.mode = Mode::help;
    } else if (argument == "--prepare-library-only") {
      if (options.mode != Mode::help) options.mode = Mode::prepareLibraryOnly;
    } else if (argument == dataDirOption) {
      if (i + 1 >= arguments.size() || startsWith(arguments[i + 1], "--")) {
        throw ProgramOptionsError("option '--data-dir' needs a folder");
      }
      options.dataDirectory = arguments[++i];
    } else if (startsWith(argument, std::string(dataDirOption) + "=")) {
      options.dataDirectory = argument.substr(dataDirOption.size() + 1);
    } else {
      throw ProgramOptionsError("unknown option '" + argument + "'");
    }
  }
  if (options.mode == Mode::prepareLibraryOnly && !options.targets.empty()) {
    throw ProgramOptionsError("--prepare-library-only opens nothing; remove '" + options.targets.front() + "'");
  }
  return options;
}

std::string ProgramOptions::helpText() {
  return "Usage: RavoNotes [OPTION...] [URL|FILE...]\n"
         "\n"
         "Opens the Ravo Notes library in a window. URLs of the application's schemes\n"
         "(ravonotes://x-callback-url/...) and files given here go to the running\n"
         "instance, which is started when there is none.\n"
         "\n"
         "Options:\n"
         "  --data-dir FOLDER        use the library in FOLDER (also RAVONOTES_DATA_DIR)\n"
         "  --prepare-library-only   create and open the library, print where it is, and exit\n"
         "  -h, --help               print this help and exit\n";
}

}  // namespace ravo::app
