#pragma once
// Which tags of an MCP tag scope the library does not have: the mcp-server
// command warns about them, and the automation settings show them before the
// user copies a configuration that would hide nothing or show nothing.
#include <string>
#include <utility>
#include <vector>

namespace ravo {

class Database;
class AppDatabase;

// The names, in input order, whose key (same position) has no row in the
// tag table. Runs one query inside the caller's database access; none for
// empty input. Throws DatabaseError.
[[nodiscard]] std::vector<std::string> missingTags(const std::vector<std::string>& names,
                                                   const std::vector<std::string>& keys, Database& db);

// In one read: the only-tags, then the exclude-tags that the library lacks.
// Throws DatabaseError.
[[nodiscard]] std::pair<std::vector<std::string>, std::vector<std::string>> unknownScopeTags(
    const std::vector<std::string>& onlyNames, const std::vector<std::string>& onlyKeys,
    const std::vector<std::string>& excludeNames, const std::vector<std::string>& excludeKeys,
    const AppDatabase& database);

}  // namespace ravo
