#include "DatabaseTestSupport.h"

#include <cstdlib>
#include <filesystem>

#include "TestSupport/TemporaryDirectory.h"

namespace ravo::testing {

std::string schemaDump(Database& db) {
  std::string dump;
  db.forEach("SELECT type, name, sql FROM sqlite_schema WHERE sql IS NOT NULL ORDER BY type, name", {},
             [&](const Row& row) {
               dump += "-- " + row.get<std::string>(0) + " " + row.get<std::string>(1) + "\n";
               dump += row.get<std::string>(2) + ";\n\n";
             });
  return dump;
}

Date fixedDate(std::int64_t plusMilliseconds) {
  return *parseDatabaseDate("2024-03-09 17:05:00.250") + std::chrono::milliseconds(plusMilliseconds);
}

std::string goldenText(const std::string& name) {
  const char* root = std::getenv("RAVONOTES_SOURCE_DIR");
  std::filesystem::path folder = root ? std::filesystem::path(root) / "tests/RavoNotesCore/Database/golden"
                                      : std::filesystem::path(__FILE__).parent_path() / "golden";
  return readText(folder / name);
}

}  // namespace ravo::testing
