#include "RavoNotesAutomation/Service/NoteScope.h"

#include <algorithm>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/TagNaming.h"
#include "RavoNotesCore/Store/NoteTextEdits.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

bool isTrimmed(char32_t c) {
  return c == '#' || unicode::isWhitespace(c) || unicode::isNewline(c);
}

std::string trimmedOfBlanksAndHashes(std::string_view text) {
  std::u32string scalars = unicode::scalars(text);
  std::size_t start = 0;
  std::size_t end = scalars.size();
  while (start < end && isTrimmed(scalars[start])) ++start;
  while (end > start && isTrimmed(scalars[end - 1])) --end;
  return unicode::fromScalars(std::u32string_view(scalars).substr(start, end - start));
}

std::string existsClause(std::string_view alias, std::size_t count) {
  std::string placeholders;
  for (std::size_t i = 0; i < count; ++i) placeholders += i == 0 ? "?" : ", ?";
  return "EXISTS (SELECT 1 FROM note_tag scope_nt JOIN tag scope_t ON scope_t.id = scope_nt.tagId\n    WHERE "
         "scope_nt.noteId = " +
         std::string(alias) + ".id AND scope_t.pathKey IN (" + placeholders + "))";
}

bool isSelfOrBelow(const std::string& key, const std::string& scopeKey) {
  return key == scopeKey || (key.size() > scopeKey.size() && key.starts_with(scopeKey) && key[scopeKey.size()] == '/');
}

struct ListSource {
  std::string name;  // the option or variable that supplied the value
  std::string value;
};

std::optional<ListSource> listSource(const std::optional<std::string>& given,
                                     const std::map<std::string, std::string>& environment, const std::string& option,
                                     const std::string& variable, const std::string& fallbackVariable) {
  if (given) return ListSource{option, *given};
  if (auto found = environment.find(variable); found != environment.end()) return ListSource{variable, found->second};
  if (auto found = environment.find(fallbackVariable); found != environment.end())
    return ListSource{fallbackVariable, found->second};
  return std::nullopt;
}

}  // namespace

NoteScope::Filter NoteScope::sqlFilter(std::string_view alias) const {
  Filter filter;
  std::vector<std::string> parts;
  if (!onlyKeys.empty()) {
    parts.push_back(existsClause(alias, onlyKeys.size()));
    filter.arguments.insert(filter.arguments.end(), onlyKeys.begin(), onlyKeys.end());
  }
  if (!excludeKeys.empty()) {
    parts.push_back("NOT " + existsClause(alias, excludeKeys.size()));
    filter.arguments.insert(filter.arguments.end(), excludeKeys.begin(), excludeKeys.end());
  }
  if (parts.empty()) {
    filter.condition = "1";
  } else {
    filter.condition = parts.size() == 1 ? parts[0] : parts[0] + " AND " + parts[1];
  }
  return filter;
}

std::pair<std::vector<std::string>, std::vector<std::string>> NoteScope::tagNamesAndKeys(std::string_view list) {
  std::vector<std::string> names;
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    const std::string trimmed = trimmedOfBlanksAndHashes(list.substr(start, comma - start));
    start = comma + 1;
    if (trimmed.empty()) continue;
    const auto token = NoteTextEdits::validTagToken(trimmed);
    std::string name = token ? token->name : trimmed;
    std::string key = service_detail::tagKey(name);
    if (std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
    names.push_back(std::move(name));
    keys.push_back(std::move(key));
  }
  return {names, keys};
}

NoteScope NoteScope::fromOptions(const Options& options, const std::map<std::string, std::string>& environment) {
  NoteScope scope;
  auto read = [&](const std::optional<std::string>& given, const std::string& option, const std::string& variable,
                  const std::string& fallback, std::vector<std::string>& names, std::vector<std::string>& keys) {
    const auto source = listSource(given, environment, option, variable, fallback);
    if (!source) return;
    auto [foundNames, foundKeys] = tagNamesAndKeys(source->value);
    if (foundKeys.empty()) {
      throw AutomationError(ErrorCode::usage, source->name + " names no tag; name at least one tag or leave it out");
    }
    names = std::move(foundNames);
    keys = std::move(foundKeys);
  };
  read(options.onlyTags, "--only-tags", "RAVONOTES_MCP_ONLY_TAGS", "QUENDREL_MCP_ONLY_TAGS", scope.onlyNames,
       scope.onlyKeys);
  read(options.excludeTags, "--exclude-tags", "RAVONOTES_MCP_EXCLUDE_TAGS", "QUENDREL_MCP_EXCLUDE_TAGS",
       scope.excludeNames, scope.excludeKeys);
  return scope;
}

std::vector<std::string> NoteScope::tagsForNewNote(const std::vector<std::string>& textTags,
                                                   const std::vector<std::string>& extraTags) const {
  if (onlyKeys.empty()) return extraTags;
  auto inScope = [&](const std::string& path) {
    const std::string key = service_detail::tagKey(path);
    return std::any_of(onlyKeys.begin(), onlyKeys.end(),
                       [&](const std::string& only) { return isSelfOrBelow(key, only); });
  };
  if (std::any_of(textTags.begin(), textTags.end(), inScope) ||
      std::any_of(extraTags.begin(), extraTags.end(), inScope))
    return extraTags;
  if (onlyKeys.size() == 1) {
    std::vector<std::string> tags = extraTags;
    tags.push_back(onlyNames.front());
    return tags;
  }
  std::string listed;
  for (std::size_t i = 0; i < onlyNames.size(); ++i) listed += (i == 0 ? "#" : ", #") + onlyNames[i];
  throw AutomationError(ErrorCode::outOfScope, "Include one of the scope tags: " + listed);
}

void NoteScope::checkTagChange(const std::vector<std::pair<std::string, std::string>>& tags) const {
  std::vector<std::string> scopeKeys = onlyKeys;
  scopeKeys.insert(scopeKeys.end(), excludeKeys.begin(), excludeKeys.end());
  for (const auto& [key, path] : tags) {
    for (const std::string& scopeKey : scopeKeys) {
      if (isSelfOrBelow(key, scopeKey) || isSelfOrBelow(scopeKey, key)) {
        throw AutomationError(ErrorCode::outOfScope,
                              "The tag " + service_detail::tokenOrFallback(path) +
                                  " defines or contains this server's scope and cannot be changed");
      }
    }
  }
}

}  // namespace ravo
