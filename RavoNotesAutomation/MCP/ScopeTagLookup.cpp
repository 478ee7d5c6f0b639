#include "RavoNotesAutomation/MCP/ScopeTagLookup.h"

#include <set>

#include "RavoNotesCore/Database/AppDatabase.h"
#include "RavoNotesCore/Database/Database.h"

namespace ravo {

std::vector<std::string> missingTags(const std::vector<std::string>& names, const std::vector<std::string>& keys,
                                     Database& db) {
  if (keys.empty()) return {};
  std::string sql = "SELECT pathKey FROM tag WHERE pathKey IN (";
  StatementArguments arguments;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    sql += i == 0 ? "?" : ", ?";
    arguments.emplace_back(keys[i]);
  }
  sql += ")";
  const auto found = db.fetchValues<std::string>(sql, arguments);
  const std::set<std::string> present(found.begin(), found.end());
  std::vector<std::string> missing;
  for (std::size_t i = 0; i < keys.size() && i < names.size(); ++i) {
    if (!present.count(keys[i])) missing.push_back(names[i]);
  }
  return missing;
}

std::pair<std::vector<std::string>, std::vector<std::string>> unknownScopeTags(
    const std::vector<std::string>& onlyNames, const std::vector<std::string>& onlyKeys,
    const std::vector<std::string>& excludeNames, const std::vector<std::string>& excludeKeys,
    const AppDatabase& database) {
  return database.pool()->read([&](Database& db) {
    auto only = missingTags(onlyNames, onlyKeys, db);
    auto exclude = missingTags(excludeNames, excludeKeys, db);
    return std::make_pair(std::move(only), std::move(exclude));
  });
}

}  // namespace ravo
