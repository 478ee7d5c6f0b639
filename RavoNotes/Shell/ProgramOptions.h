#pragma once
// The command line of the application program `RavoNotes`.
//
//   RavoNotes [--data-dir FOLDER] [URL or FILE ...]
//   RavoNotes --prepare-library-only [--data-dir FOLDER]
//   RavoNotes --help
//
// Positional arguments are URLs (the application's own schemes, file: URLs)
// or file paths handed to the running instance. Parsing looks at nothing but
// the arguments: a usage error creates and opens nothing.
#include <optional>
#include <string>
#include <vector>

namespace ravo::app {

struct ProgramOptions {
  enum class Mode { runApplication, prepareLibraryOnly, help };

  Mode mode = Mode::runApplication;
  // The library override, when given (either "--data-dir F" or "--data-dir=F").
  std::optional<std::string> dataDirectory;
  // URLs and files to open, in the order given.
  std::vector<std::string> targets;

  // Exit status of a usage error (EX_USAGE).
  static constexpr int usageExitStatus = 64;

  // Parses `arguments` (the program path first). Throws ProgramOptionsError
  // for an unknown option, a missing value, or targets given with an option
  // that takes none.
  [[nodiscard]] static ProgramOptions parse(const std::vector<std::string>& arguments);

  // The text `--help` prints.
  [[nodiscard]] static std::string helpText();
};

class ProgramOptionsError : public std::exception {
 public:
  explicit ProgramOptionsError(std::string message) : message_(std::move(message)) {}
  // The message without the usage line, e.g. "unknown option '--frob'".
  [[nodiscard]] const std::string& description() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

}  // namespace ravo::app
