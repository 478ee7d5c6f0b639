// Choosing the library folder at launch.
//
// Three aims shape every step: an override names one existing folder that is
// not the build's own library; a dev build never opens (or nests inside or
// around) the production library; and a test run never opens a real library,
// whether it names one by override or inherits it as its default.
#include <dlfcn.h>
#include <link.h>

#include <fstream>
#include <stdexcept>

#include "RavoNotesCore/Library/DataDirectoryError.h"
#include "RavoNotesCore/Library/LegacyLibraryMove.h"
#include "RavoNotesCore/Library/LegacyNames.h"
#include "RavoNotesCore/Library/LibraryLaunch.h"
#include "RavoNotesCore/Library/SyncRecoveryLibrary.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Support/Unicode.h"

// Present when GoogleTest is linked into this program (statically, as our test
// programs are); only its address is ever taken.
extern void* ravoGoogleTestUnitTestInstance() __asm__("_ZN7testing8UnitTest11GetInstanceEv") __attribute__((weak));

namespace ravo {
namespace {

using Error = AppPaths::DataDirectoryError;
using Kind = AppPaths::DataDirectoryError::Kind;

const log::Logger& logger() {
  static const log::Logger instance("library");
  return instance;
}

// Names under which a test runner or one of our test programs runs: ctest,
// and the GoogleTest programs of this repository ("test_RavoNotes…").
constexpr std::string_view testRunnerName = "ctest";
constexpr std::string_view testProgramPrefix = "test_RavoNotes";
// Set by our test registration for every test that ctest starts.
constexpr const char* testEnvironmentKey = "RAVONOTES_TEST_BINARY_DIR";

bool isTestRunnerName(std::string_view name) {
  return name == testRunnerName || name.substr(0, testProgramPrefix.size()) == testProgramPrefix;
}

std::string lastPathComponent(std::string_view path) {
  std::size_t slash = path.find_last_of('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string firstArgumentOfProcess() {
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::string first;
  std::getline(cmdline, first, '\0');
  return first;
}

std::string processName() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

int findGoogleTestObject(struct dl_phdr_info* info, size_t, void* found) {
  if (info->dlpi_name != nullptr && lastPathComponent(info->dlpi_name).rfind("libgtest", 0) == 0) {
    *static_cast<bool*>(found) = true;
    return 1;
  }
  return 0;
}

bool testFrameworkLoaded() {
  if (&ravoGoogleTestUnitTestInstance != nullptr) return true;
  bool found = false;
  ::dl_iterate_phdr(&findGoogleTestObject, &found);
  return found;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

struct Override {
  std::string value;   // raw, exactly as it arrived
  std::string source;  // "--data-dir" or the environment key
};

std::optional<Override> findOverride(const AppPaths::LaunchRequest& request) {
  std::optional<Override> found;
  const std::vector<std::string>& arguments = request.arguments;
  const std::string option(AppPaths::dataDirArgument);
  const std::string joined = option + "=";
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == option) {
      if (i + 1 >= arguments.size() || startsWith(arguments[i + 1], "--")) throw Error(Kind::missingValue, option);
      found = Override{arguments[i + 1], option};
      ++i;
    } else if (startsWith(argument, joined)) {
      found = Override{argument.substr(joined.size()), option};
    }
  }
  if (found) return found;
  for (std::string_view key : {AppPaths::ravonotesDataDirEnvironmentKey, AppPaths::dataDirEnvironmentKey}) {
    auto entry = request.environment.find(std::string(key));
    if (entry != request.environment.end()) return Override{entry->second, std::string(key)};
  }
  return std::nullopt;
}

// The real folders of the user's data that this launch must protect.
std::filesystem::path realFolder(const AppPaths::LaunchRequest& request, std::string_view name) {
  return request.realApplicationSupport / std::string(name);
}

bool overlapsProductionFolders(const AppPaths::LaunchRequest& request, const std::filesystem::path& folder) {
  return AppPaths::foldersOverlap(folder, realFolder(request, AppPaths::productionLibraryFolderName)) ||
         AppPaths::foldersOverlap(folder, realFolder(request, AppPaths::legacyLibraryFolderName));
}

std::vector<std::filesystem::path> realLibraries(const AppPaths::LaunchRequest& request) {
  return {realFolder(request, AppIdentity(AppIdentity::dev).libraryFolderName()),
          realFolder(request, AppPaths::productionLibraryFolderName),
          realFolder(request, AppPaths::legacyLibraryFolderName)};
}

LibraryLaunch acceptOverride(const AppPaths::LaunchRequest& request, const Override& given) {
  std::filesystem::path home = request.home ? *request.home : AppPaths::userHome();
  std::optional<std::filesystem::path> folder = AppPaths::overrideURL(given.value, home);
  if (!folder) throw Error(Kind::missingValue, given.source);

  if (request.identity == AppIdentity::dev && overlapsProductionFolders(request, *folder)) {
    logger().fault("refusing: a dev build asked for the production library");
    throw Error(Kind::devBuildMayNotUseProductionLibrary, given.value);
  }
  if (request.underTest && request.underTest()) {
    for (const std::filesystem::path& real : realLibraries(request)) {
      if (AppPaths::foldersOverlap(*folder, real)) {
        logger().fault("refusing: a test run named the real library as its override");
        throw Error(Kind::testMayNotUseRealLibrary, given.value);
      }
    }
  }
  // An override never creates a folder.
  if (!fs::isDirectory(*folder)) throw Error(Kind::notADirectory, given.value);
  std::optional<AppPaths> legacy = AppPaths::legacyProduction(request.production);
  if (AppPaths::foldersOverlap(*folder, request.production.root()) ||
      (legacy && AppPaths::foldersOverlap(*folder, legacy->root()))) {
    throw Error(Kind::isTheRealLibrary, given.value);
  }
  return LibraryLaunch(AppPaths(*folder), SyncLaunchPolicy::localOnly,
                       LegacyLibraryMove::of(LegacyLibraryMove::Kind::notNeeded), false);
}

// Whether the build's own library existed before this launch touched anything.
bool libraryExisted(const AppPaths::LaunchRequest& request) {
  const std::filesystem::path& root = request.production.root();
  std::string name = root.filename().native();
  if (request.identity == AppIdentity::dev && name == AppIdentity(AppIdentity::dev).libraryFolderName()) {
    return fs::existsNoFollow(root);
  }
  std::optional<AppPaths> legacy = AppPaths::legacyProduction(request.production);
  if (!legacy) return false;
  return fs::existsNoFollow(root) || fs::isDirectory(legacy->root());
}

LibraryLaunch resolveDefault(const AppPaths::LaunchRequest& request, bool movesLegacyLibrary) {
  const AppPaths& production = request.production;
  const std::filesystem::path& root = production.root();
  if (request.identity == AppIdentity::dev && overlapsProductionFolders(request, root)) {
    logger().fault("refusing: a dev build asked for the production library");
    throw Error(Kind::devBuildMayNotUseProductionLibrary, root.native());
  }
  if (request.underTest && request.underTest()) {
    std::vector<std::filesystem::path> candidates{root};
    if (std::optional<AppPaths> legacy = AppPaths::legacyProduction(production)) candidates.push_back(legacy->root());
    for (const std::filesystem::path& candidate : candidates) {
      for (const std::filesystem::path& real : realLibraries(request)) {
        if (AppPaths::isSameDirectory(candidate, real)) {
          logger().fault("refusing: a test run asked for the real library");
          throw Error(Kind::testMayNotUseRealLibrary, candidate.native());
        }
      }
    }
  }

  bool existed = libraryExisted(request);
  LegacyLibraryMove move = LegacyLibraryMove::of(LegacyLibraryMove::Kind::notNeeded);
  if (movesLegacyLibrary) {
    AppPaths::RenameFunction rename = request.rename ? request.rename : &AppPaths::exclusiveRename;
    move = AppPaths::moveLegacyLibraryIfNeeded(production, rename);
  }
  AppPaths chosen = AppPaths::rootAfterLegacyMove(production, move);
  AppPaths active = SyncRecoveryLibrary::activePaths(chosen);
  if (existed && !fs::existsNoFollow(active.root())) {
    logger().fault("refusing to launch: the library folder vanished during the launch");
    throw Error(Kind::libraryVanished, root.native());
  }
  return LibraryLaunch(std::move(active), SyncLaunchPolicy::enabled, std::move(move), !existed);
}

LibraryLaunch resolveWith(const AppPaths::LaunchRequest& request, bool movesLegacyLibrary) {
  if (request.realApplicationSupport.empty()) {
    throw std::invalid_argument("a launch request needs the real application-data folder");
  }
  if (std::optional<Override> given = findOverride(request)) return acceptOverride(request, *given);
  return resolveDefault(request, movesLegacyLibrary);
}

}  // namespace

std::optional<std::filesystem::path> AppPaths::overrideURL(std::string_view value, const std::filesystem::path& home) {
  std::string text = unicode::trimmed(value);
  if (text.empty()) return std::nullopt;
  if (text == "~") return standardized(home);
  if (startsWith(text, "~/")) return standardized(home.native() + "/" + text.substr(2));
  if (startsWith(text, "/")) return standardized(text);
  throw DataDirectoryError(DataDirectoryError::Kind::notAbsolute, std::string(value));
}

LibraryLaunch AppPaths::resolveLaunch(const LaunchRequest& request) {
  return resolveWith(request, request.movesLegacyLibrary);
}

AppPaths AppPaths::resolve(const LaunchRequest& request) {
  return resolveWith(request, false).paths;
}

bool AppPaths::processRunsUnderTest() {
  if (isTestRunnerName(lastPathComponent(firstArgumentOfProcess()))) return true;
  if (isTestRunnerName(processName())) return true;
  return std::getenv(testEnvironmentKey) != nullptr && testFrameworkLoaded();
}

AppPaths::LaunchRequest AppPaths::LaunchRequest::forProcess(std::vector<std::string> arguments, Environment environment,
                                                            bool movesLegacyLibrary) {
  return LaunchRequest{
      .arguments = std::move(arguments),
      .environment = std::move(environment),
      .production = AppPaths::production(),
      .movesLegacyLibrary = movesLegacyLibrary,
      .rename = &AppPaths::exclusiveRename,
      .identity = AppIdentity::current(),
      .underTest = &AppPaths::processRunsUnderTest,
      .realApplicationSupport = AppPaths::userApplicationSupport(),
      .home = std::nullopt,
  };
}

}  // namespace ravo
