#pragma once
// Names fixed by earlier versions of the product that still name live files,
// an environment variable, a URL scheme, a backup file extension and a
// preferences domain. They must never change: stored libraries, scripts and
// other programs depend on them.
#include <string_view>

namespace ravo {

struct LegacyNames {
  LegacyNames() = delete;

  // The production bundle identifier (same text as AppIdentity::productionBundleIdentifier).
  static constexpr std::string_view bundleRoot = "com.quartzfieldhen.ravonotes";
  // Bundle identifier root under the earlier product name; preferences are
  // copied once from this domain (production) or this followed by ".dev".
  static constexpr std::string_view preCutoverBundleRoot = "com.quartzfieldhen.quendrel";
  // Old name of the library folder, moved once to the current name.
  static constexpr std::string_view libraryFolder = "Quendrel";
  // Old environment variable naming a library folder, honoured after RAVONOTES_DATA_DIR.
  static constexpr std::string_view dataDirEnvironment = "QUENDREL_DATA_DIR";
  // File name of the library database, still the current one.
  static constexpr std::string_view databaseFile = "Quendrel.sqlite";
  // Extension of the rolling and safety backup archives.
  static constexpr std::string_view backupExtension = "quendrel-backup";
  // The old URL scheme; still the second entry of AppIdentity::urlSchemes().
  static constexpr std::string_view urlScheme = "quendrel";
  // Type identifiers under which the library browser drags note ids and tag paths.
  static constexpr std::string_view noteIDsUTI = "com.quartzfieldhen.ravonotes.note-ids";
  static constexpr std::string_view tagPathUTI = "com.quartzfieldhen.ravonotes.tag-path";
  // Built-in default themes.
  static constexpr std::string_view lightThemeID = "quendrel-red";
  static constexpr std::string_view darkThemeID = "quendrel-dark";
  // Secret-store services of the sync account items and the notes-key cache.
  static constexpr std::string_view syncKeychainService = "com.quartzfieldhen.ravonotes.sync";
  static constexpr std::string_view vaultKeychainService = "com.quartzfieldhen.ravonotes.note-vault";
};

}  // namespace ravo
