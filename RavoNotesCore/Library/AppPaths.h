#pragma once
// AppPaths names one library folder and derives every path inside it, so that
// no other code spells a subfolder name itself. It also fixes where the
// build's own library lies, how two folder addresses are compared (the
// comparison behind every launch refusal), and how a program chooses its
// library at launch (resolveLaunch/resolve, see LibraryLaunch.h) including
// the one-time move of the legacy folder (see LegacyLibraryMove.h).
//
// On this platform the user's application-data folder is $XDG_DATA_HOME
// (when it is an absolute path) or ~/.local/share.
//
// An AppPaths is a plain value; copies are independent. It has no equality of
// its own: compare roots with isSameDirectory(). All static members may be
// used from any thread.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Library/AppIdentity.h"

namespace ravo {

struct LibraryLaunch;
struct LegacyLibraryMove;
class LegacyFolderLock;

class AppPaths {
 public:
  class DataDirectoryError;  // DataDirectoryError.h

  // root is a folder address; a trailing "/" is dropped.
  explicit AppPaths(std::filesystem::path root);

  [[nodiscard]] const std::filesystem::path& root() const { return root_; }

  // ----- Names ---------------------------------------------------------------
  static constexpr std::string_view productionLibraryFolderName = "Ravo Notes";
  static constexpr std::string_view legacyLibraryFolderName = "Quendrel";
  static constexpr std::string_view dataDirArgument = "--data-dir";
  static constexpr std::string_view ravonotesDataDirEnvironmentKey = "RAVONOTES_DATA_DIR";
  static constexpr std::string_view dataDirEnvironmentKey = "QUENDREL_DATA_DIR";
  // Files that other parts of the system keep directly in the library folder.
  static constexpr std::string_view socketFileName = "app.sock";
  // The longest path a Unix socket can be bound or reached at: the 108-byte
  // sun_path less its terminating zero. Longer paths are refused, never cut.
  static constexpr std::size_t maxSocketPathBytes = 107;
  static constexpr std::string_view activeRecoverySelectionFileName = ".active-recovery-library.json";
  static constexpr std::string_view preparedRecoverySelectionFileName = ".prepared-recovery-library.json";

  // ----- Paths inside the library (derived on every call) --------------------
  [[nodiscard]] std::filesystem::path database() const;     // "Quendrel.sqlite"
  [[nodiscard]] std::filesystem::path attachments() const;  // "Attachments"
  [[nodiscard]] std::filesystem::path journal() const;      // "Journal"
  [[nodiscard]] std::filesystem::path thumbnails() const;   // "Thumbnails", made on demand by its writers
  [[nodiscard]] std::filesystem::path backups() const;      // "Backups"
  [[nodiscard]] std::filesystem::path logs() const;         // "Logs"
  [[nodiscard]] std::filesystem::path recordings() const;   // "Recordings"

  // ----- Where libraries lie --------------------------------------------------
  // The user's home folder: $HOME when it is absolute, else the password database's entry.
  [[nodiscard]] static std::filesystem::path userHome();
  // The user's application-data folder (see above). Never fails.
  [[nodiscard]] static std::filesystem::path userApplicationSupport();
  // The running build's own library: userApplicationSupport() followed by
  // AppIdentity::current().libraryFolderName().
  [[nodiscard]] static AppPaths production();
  [[nodiscard]] static AppPaths production(const std::filesystem::path& applicationSupport, AppIdentity identity);
  // The "Quendrel" sibling of a folder named exactly "Ravo Notes"; none otherwise.
  [[nodiscard]] static std::optional<AppPaths> legacyProduction(const AppPaths& library);

  // ----- Comparing folders (never fail) --------------------------------------
  // The same directory as production's root or its legacy sibling; no nesting test.
  [[nodiscard]] static bool isRealLibrary(const std::filesystem::path& folder, const AppPaths& production);
  // Compares device and inode after standardizing and resolving symbolic
  // links; when either identity cannot be read, compares comparisonPath()s.
  [[nodiscard]] static bool isSameDirectory(const std::filesystem::path& a, const std::filesystem::path& b);
  // The same directory, or one lies inside the other (compared as NFC,
  // lower-cased resolved paths, component-wise).
  [[nodiscard]] static bool foldersOverlap(const std::filesystem::path& a, const std::filesystem::path& b);
  // The path as NFC, lower-cased, without trailing "/" ("/" stays "/").
  [[nodiscard]] static std::string comparisonPath(const std::filesystem::path& folder);
  // Dot and dot-dot components resolved lexically, no trailing "/".
  [[nodiscard]] static std::filesystem::path standardized(const std::filesystem::path& folder);

  // ----- Working with the folder ---------------------------------------------
  // Creates attachments, journal, backups, logs and recordings, in that order,
  // with missing intermediate folders (so a missing library folder is created
  // too). Existing folders are fine. Throws std::filesystem::filesystem_error
  // at the first failure; folders made before it stay.
  void createDirectories() const;
  // Whether a note has journal content not yet folded into the database: a
  // non-empty "<id>.jsonl", or a set-aside "<id>.…unreplayed…" file. Throws
  // std::filesystem::filesystem_error when the size cannot be read or the
  // journal folder cannot be listed (also when it is missing).
  [[nodiscard]] bool hasPendingJournal(std::string_view noteId) const;

  // ----- Launch resolution (AppPathsResolution.cpp) --------------------------
  // The rename of the legacy move: (old path, new path) -> 0 on success, or
  // non-zero with errno set. Must fail rather than replace an existing destination.
  using RenameFunction = std::function<int(const std::string& from, const std::string& to)>;
  using TestRunPredicate = std::function<bool()>;
  using Environment = std::map<std::string, std::string>;

  // The default rename: an exclusive rename (RENAME_NOREPLACE).
  static int exclusiveRename(const std::string& from, const std::string& to);
  // The default test-run predicate (see the .cpp for what counts as a test run).
  [[nodiscard]] static bool processRunsUnderTest();

  struct LaunchRequest;  // below

  // Decides which library folder this run opens. Throws DataDirectoryError on
  // a refusal, or the recovery selection's error unchanged.
  [[nodiscard]] static LibraryLaunch resolveLaunch(const LaunchRequest& request);
  // The same rules without the legacy move (request.movesLegacyLibrary and
  // request.rename are ignored); returns only the folder.
  [[nodiscard]] static AppPaths resolve(const LaunchRequest& request);
  // An override value as a folder address: none for a blank value; throws
  // DataDirectoryError::notAbsolute for a relative or "~user" path.
  [[nodiscard]] static std::optional<std::filesystem::path> overrideURL(std::string_view value,
                                                                        const std::filesystem::path& home);

  // ----- Legacy move (LegacyLibraryMove.cpp) ---------------------------------
  [[nodiscard]] static LegacyLibraryMove moveLegacyLibraryIfNeeded(const AppPaths& production,
                                                                   const RenameFunction& rename);
  [[nodiscard]] static LegacyFolderLock lockLegacyFolder(const std::filesystem::path& folder);
  [[nodiscard]] static AppPaths rootAfterLegacyMove(const AppPaths& production, const LegacyLibraryMove& move);

 private:
  std::filesystem::path root_;
};

struct AppPaths::LaunchRequest {
  std::vector<std::string> arguments;  // program path first; never examined
  Environment environment;
  AppPaths production;  // this build's own library
  bool movesLegacyLibrary = false;
  RenameFunction rename = &AppPaths::exclusiveRename;
  AppIdentity identity = AppIdentity::production;
  TestRunPredicate underTest = &AppPaths::processRunsUnderTest;
  // The user's real application-data folder, even when `production` is a
  // temporary library: it is what lets the refusals protect real data.
  // Required; an empty path is a programming error (std::invalid_argument).
  std::filesystem::path realApplicationSupport;
  // Home folder for "~" overrides; userHome() when absent.
  std::optional<std::filesystem::path> home;

  // The request the application makes for this process: its arguments and
  // environment, its own library, its identity and the real folders.
  [[nodiscard]] static LaunchRequest forProcess(std::vector<std::string> arguments, Environment environment,
                                                bool movesLegacyLibrary);
};

// The environment of this process as a map.
[[nodiscard]] AppPaths::Environment processEnvironment();

}  // namespace ravo
