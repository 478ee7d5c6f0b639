#pragma once
// The tag scope of an MCP server: the notes it may see and change.
//
// A scope lists "only" tags (a note must carry one of them, or a tag nested
// below one) and "exclude" tags (a note must carry none of them). Each name
// is kept with its tag key; the lists are parallel and hold no repeated key.
// The empty scope restricts nothing; the command line, the x-callback
// actions and the App Intents always use it.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ravo {

struct NoteScope {
  std::vector<std::string> onlyKeys;
  std::vector<std::string> onlyNames;
  std::vector<std::string> excludeKeys;
  std::vector<std::string> excludeNames;

  [[nodiscard]] static NoteScope unrestricted() { return {}; }
  // True when a key list is not empty; only then do scope queries run.
  [[nodiscard]] bool isActive() const { return !onlyKeys.empty() || !excludeKeys.empty(); }

  // An SQL condition over the note table aliased `alias`, and its arguments
  // in order; "1" without arguments for an inactive scope.
  struct Filter {
    std::string condition;
    std::vector<std::string> arguments;
  };
  [[nodiscard]] Filter sqlFilter(std::string_view alias) const;

  // The values of the --only-tags and --exclude-tags options, when given.
  struct Options {
    std::optional<std::string> onlyTags;
    std::optional<std::string> excludeTags;
  };
  // Reads --only-tags / --exclude-tags, else RAVONOTES_MCP_ONLY_TAGS /
  // RAVONOTES_MCP_EXCLUDE_TAGS, else the QUENDREL_ forms. Throws usage when a
  // given value names no tag.
  [[nodiscard]] static NoteScope fromOptions(const Options& options,
                                             const std::map<std::string, std::string>& environment);

  // Names (normalised paths, or the trimmed text when a name is no valid
  // tag) and keys of a comma-separated list, without repeated keys.
  [[nodiscard]] static std::pair<std::vector<std::string>, std::vector<std::string>> tagNamesAndKeys(
      std::string_view list);

  // The extra tags a new note gets so that it lies in the scope: unchanged
  // when there are no only-tags or a tag already lies in one; the only tag
  // appended when there is exactly one. Throws out_of_scope
  // "Include one of the scope tags: ..." otherwise.
  [[nodiscard]] std::vector<std::string> tagsForNewNote(const std::vector<std::string>& textTags,
                                                        const std::vector<std::string>& extraTags) const;

  // Refuses (out_of_scope) renaming or deleting tags that are a scope tag,
  // lie inside one or contain one. `tags` are (key, display path) pairs.
  void checkTagChange(const std::vector<std::pair<std::string, std::string>>& tags) const;

  friend bool operator==(const NoteScope&, const NoteScope&) = default;
};

}  // namespace ravo
