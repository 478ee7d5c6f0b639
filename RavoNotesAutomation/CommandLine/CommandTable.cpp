#include "RavoNotesAutomation/CommandLine/CommandTable.h"

#include <cstdio>
#include <cstdlib>
#include <set>

#include "RavoNotesCore/Support/Strings.h"

namespace ravo {
namespace {

// One row of a command's option table, with its help text.
struct OptionRow {
  std::string longName;
  std::optional<char> shortName;
  std::vector<std::string> aliases;
  std::optional<std::string> valueName;
  std::optional<std::string> defaultValue;
  bool escapes = false;
  bool repeatable = false;
  std::string help;
  bool integer = false;   // a whole number
  bool freeText = false;  // may begin with a dash
};

// One command row with the texts that describe it.
struct CommandRow {
  std::vector<std::string> path;
  std::string overview;  // the first line of the command's page
  // The usage line when it is not the plain one (the path, then each argument
  // and option in row order).
  std::optional<std::string> usage;
  std::vector<ArgumentSpec> arguments;
  bool acceptsFormat = false;
  bool readsContentFromStdin = false;
  std::vector<std::string> defaultFields;
  std::vector<std::string> allFields;
  std::vector<std::string> extraFields;
  std::vector<OptionRow> options;  // in the order the parser and the completions list them
  // The line of the tool's overview page, for a one-word command whose page
  // overview is longer.
  std::optional<std::string> summary;
};

// A group of two-word commands ("tags add", "tags list", ...).
struct GroupRow {
  std::string name;
  std::string overview;
  std::optional<std::string> defaultSubcommand;
};

const std::vector<GroupRow>& groupRows() {
  static const std::vector<GroupRow> value = {{"tags", "Work with tags.", "list"},
                                              {"attachments", "Work with a note's attachments.", "list"},
                                              {"pin", "Work with pins.", "list"},
                                              {"app", "Talk to the running app.", std::nullopt}};
  return value;
}

const std::string kSelectByTitle = "Select the note by title (any case) instead of by id.";
const std::string kSelectNoteOrLibrary =
    "Select a note by title (any case). Without a note, the command covers the whole library.";
const std::string kNoUpdateModifiedHelp = "Leave the note's modification date as it was.";
const std::string kForceHelp =
    "Go ahead even if the write would drop attachments. Without it such a write is refused and the error names the "
    "files.";
const std::string kFormatHelp = "Output format: tsv, csv or json.";
const std::string kFieldsHelp = "Fields to print: comma-separated names, or `all`.";
const std::string kSortHelp =
    "Sort keys, comma-separated, each optionally :asc or :desc. Keys: pinned, modified, created, title.";
const std::string kListLimitHelp = "Return at most this many notes. 0 prints nothing (use --count for the number).";
const std::string kDataDirHelp = "Use the library in <path> (also RAVONOTES_DATA_DIR).";

const std::vector<std::string> kNoteFields = {"id",       "title", "locked",   "tags",  "length", "created",
                                              "modified", "pins",  "location", "todos", "done",   "attachments"};

OptionRow title(const std::string& help = kSelectByTitle) {
  return {"--title", 't', {}, "title", {}, false, false, help};
}
OptionRow format() {
  return {"--format", {}, {}, "format", "tsv", false, false, kFormatHelp};
}
OptionRow fields() {
  return {"--fields", {}, {}, "fields", {}, false, false, kFieldsHelp};
}
OptionRow section(const std::string& help) {
  return {"--section", {}, {}, "section", {}, true, false, help};
}
OptionRow limit(const std::string& help) {
  return {"--limit", 'n', {}, "limit", {}, false, false, help, true};
}
OptionRow noUpdateModified() {
  return {"--no-update-modified", {}, {}, {}, {}, false, false, kNoUpdateModifiedHelp};
}
OptionRow flag(const std::string& name, const std::string& help, bool repeatable = false) {
  return {name, {}, {}, {}, {}, false, repeatable, help};
}
// A text option; one whose escapes are interpreted may begin with a dash.
OptionRow valued(const std::string& name, std::optional<char> shortName, const std::string& valueName,
                 const std::string& help, std::optional<std::string> defaultValue = {}, bool escapes = false,
                 bool repeatable = false) {
  return {name, shortName, {}, valueName, std::move(defaultValue), escapes, repeatable, help, false, escapes};
}
OptionRow integer(OptionRow row) {
  row.integer = true;
  return row;
}
OptionRow freeText(OptionRow row) {
  row.freeText = true;
  return row;
}
OptionRow offset(const std::string& help, std::optional<std::string> defaultValue) {
  return integer(valued("--offset", 'o', "offset", help, std::move(defaultValue)));
}

std::vector<ArgumentSpec> noteID() {
  return {{"note-id", false}};
}

std::vector<CommandRow> makeRows() {
  std::vector<CommandRow> rows;
  rows.push_back({{"list"},
                  "List notes, narrowed by location or one tag.",
                  {},
                  {},
                  true,
                  false,
                  {"id", "title", "tags", "length"},
                  kNoteFields,
                  {"content"},
                  {valued("--sort", 's', "sort", kSortHelp, "pinned,modified"), limit(kListLimitHelp),
                   offset("Skip this many notes first.", "0"),
                   valued("--location", 'l', "location", "Which notes: notes, trash, archive or all.", "notes"),
                   valued("--tag", {}, "tag", "Only notes with this tag or one of its nested children."),
                   flag("--count", "Print only how many notes match."), format(), fields()}});

  std::vector<std::string> searchAll = kNoteFields;
  searchAll.push_back("matches");
  rows.push_back({{"search"},
                  "Find notes with the search query language.",
                  {},
                  {{"query-arg", false}},
                  true,
                  false,
                  {"id", "title", "tags", "length", "matches"},
                  searchAll,
                  {"content"},
                  {freeText(valued("--query", 'q', "query",
                                   "The query (see SEARCH SYNTAX). Use this form for queries that start with a dash.")),
                   valued("--sort", 's', "sort", kSortHelp, "pinned,modified"), limit(kListLimitHelp),
                   offset("Skip this many notes first.", "0"),
                   valued("--location", 'l', "location", "Which notes: notes, trash, archive or all.", "notes"),
                   flag("--count", "Print only how many notes match."), format(), fields()}});

  rows.push_back(
      {{"cat"},
       "Print a note's text.",
       {},
       noteID(),
       true,
       false,
       {},
       {},
       {},
       {title(),
        section("Print one section: a heading line such as `## Tasks`, or an address from `outline`. "
                "Excludes --offset and --limit. Interprets \\n, \\t, \\r, \\\\."),
        offset("Start at this UTF-8 byte offset.", {}), limit("Upper bound on the UTF-8 bytes printed."), format()}});

  rows.push_back({{"show"},
                  "Print a note's metadata as one row.",
                  {},
                  noteID(),
                  true,
                  false,
                  {"id", "title", "tags"},
                  kNoteFields,
                  {"content"},
                  {title(), format(), fields()},
                  "Print a note's metadata."});

  rows.push_back({{"outline"},
                  "Show a note's sections, each with its address.",
                  {},
                  noteID(),
                  true,
                  false,
                  {"address", "offset", "length"},
                  {"address", "offset", "length"},
                  {},
                  {title(),
                   section("List only this section and the ones below it: a heading line, or an address from an "
                           "earlier outline. Interprets \\n, \\t, \\r, \\\\."),
                   format(), fields()}});

  OptionRow stringOption =
      valued("--string", 's', "string", "Text to look for, ignoring case. Interprets \\n, \\t, \\r, \\\\.", {}, true);
  stringOption.aliases = {"--find"};
  rows.push_back(
      {{"search-in"},
       "Find a string inside one note.",
       {},
       noteID(),
       true,
       false,
       {"offset", "snippet", "section", "source"},
       {"offset", "snippet", "section", "source"},
       {},
       {title(), stringOption,
        integer(valued("--context", {}, "context", "Characters of context around each match in its snippet.", "120")),
        limit("Return at most this many matches."),
        section("Search only inside this section (a heading line or an address). Each hit names its "
                "section either way. Interprets \\n, \\t, \\r, \\\\."),
        flag("--count", "Print only how many matches there are."), format(), fields()}});

  // The usage line and the page name --if-not-exists before --template; the
  // parser and the completions take --template first.
  rows.push_back(
      {{"create"},
       "Create a note.",
       "ravonotes create [<title>] [--content <content>] [--tags <tags>] [--if-not-exists] [--template <template>] "
       "[--format <format>] [--fields <fields>]",
       {{"title", false}},
       true,
       true,
       {"id", "title", "tags"},
       kNoteFields,
       {"content"},
       {valued("--content", 'c', "content",
               "The note text; may open with YAML front matter. Read from stdin when absent. Interprets \\n, \\t, "
               "\\r, \\\\.",
               {}, true),
        valued("--tags", {}, "tags",
               "Comma-separated tags to add. A leading # and whitespace are dropped; nested tags use slashes."),
        valued("--template", {}, "template",
               "Create the note from a template: the title or id of a note tagged #template."),
        flag("--if-not-exists", "If a note with this title exists, return it instead of creating one. Needs a title."),
        format(), fields()}});

  rows.push_back(
      {{"append"},
       "Add text to a note or to one of its sections.",
       {},
       noteID(),
       false,
       true,
       {},
       {},
       {},
       {title(),
        valued("--content", 'c', "content",
               "Text to add. It always ends on a line of its own, so it cannot run into what follows. Read from "
               "stdin when absent. Interprets \\n, \\t, \\r, \\\\.",
               {}, true),
        valued("--position", {}, "position",
               "beginning or end. Whole note: beginning is below the title and any leading tags, end is above any "
               "trailing tags and footnote definitions. With --section: beginning is right under the heading, end "
               "after the last nested subsection.",
               "end"),
        section("Add to this section instead of the whole note (a heading line or an address from `outline`). "
                "Interprets \\n, \\t, \\r, \\\\."),
        noUpdateModified()}});

  rows.push_back(
      {{"edit"},
       "Replace, insert or delete exact text in a note.",
       "ravonotes edit [<options>] [<note-id>]",
       noteID(),
       false,
       false,
       {},
       {},
       {},
       {title(),
        section("Confine every --find to this section (a heading line or an address from `outline`). A find may "
                "span a heading inside it but not leave it. Interprets \\n, \\t, \\r, \\\\."),
        valued("--find", {}, "find",
               "Exact text to look for. Repeat it, each with its own action, for a batch. Interprets \\n, \\t, \\r, "
               "\\\\.",
               {}, true, true),
        valued("--replace", {}, "replace", "Text that takes the place of the match. Interprets \\n, \\t, \\r, \\\\.",
               {}, true, true),
        valued("--insert-after", {}, "insert-after",
               "Text inserted right after the match. Interprets \\n, \\t, \\r, \\\\.", {}, true, true),
        valued("--insert-before", {}, "insert-before",
               "Text inserted right before the match. Interprets \\n, \\t, \\r, \\\\.", {}, true, true),
        flag("--delete", "Delete the match.", true), flag("--all", "Act on every match, not only the first.", true),
        flag("--ignore-case", "Match ignoring case.", true),
        flag("--word", "Match whole words only (Unicode word boundaries).", true), noUpdateModified(),
        flag("--force", kForceHelp)}});

  rows.push_back(
      {{"overwrite"},
       "Replace a note's text, or one section of it.",
       {},
       noteID(),
       false,
       true,
       {},
       {},
       {},
       {title(),
        valued("--content", 'c', "content",
               "The new text. Title and tags are derived from it (first heading, #hashtags), so include them. Links "
               "to existing attachments must stay or those attachments are dropped. Read from stdin when absent. "
               "Interprets \\n, \\t, \\r, \\\\.",
               {}, true),
        valued("--base", {}, "base",
               "Hash from an earlier read. The write is refused if the target changed since. Without it the write is "
               "unconditional. For a section write, the section's own hash or the hash of the whole note both "
               "work."),
        section("Replace this section (heading and all that is nested under it); a heading line or an address from "
                "`outline`. The content must start with a heading of the same level. Empty content deletes the "
                "section. Interprets \\n, \\t, \\r, \\\\."),
        noUpdateModified(), flag("--force", kForceHelp)}});

  rows.push_back(
      {{"tags", "list"},
       "List tags, library-wide or of one note.",
       {},
       noteID(),
       true,
       false,
       {"tag"},
       {"tag"},
       {},
       {title(kSelectNoteOrLibrary), flag("--count", "Print only how many tags there are."), format(), fields()}});

  rows.push_back({{"tags", "add"},
                  "Attach tags to a note.",
                  {},
                  {{"note-id", false}, {"tags", true}},
                  false,
                  false,
                  {},
                  {},
                  {},
                  {title()}});
  rows.push_back({{"tags", "remove"},
                  "Detach tags from a note.",
                  {},
                  {{"note-id", false}, {"tags", true}},
                  false,
                  false,
                  {},
                  {},
                  {},
                  {title()}});
  rows.push_back({{"tags", "rename"},
                  "Rename a tag across all notes.",
                  "ravonotes tags rename [<old>] [--from <from>] [<new>] [--to <to>] [--force]",
                  {{"old", false}, {"new", false}},
                  false,
                  false,
                  {},
                  {},
                  {},
                  {valued("--from", {}, "from", "Same as the <old> argument."),
                   valued("--to", {}, "to", "Same as the <new> argument."),
                   flag("--force",
                        "Merge when the new name already exists. Without it such a rename is refused, because a merge "
                        "cannot be undone.")}});
  rows.push_back({{"tags", "delete"},
                  "Delete a tag from every note.",
                  {},
                  {{"tag", false}},
                  false,
                  false,
                  {},
                  {},
                  {},
                  {valued("--name", {}, "name", "Same as the <tag> argument.")}});

  // attachments list and pin list come from one routine.
  auto noteListing = [](std::vector<std::string> path, std::string overview, std::vector<std::string> fieldList,
                        std::string titleHelp) {
    return CommandRow{
        std::move(path), std::move(overview), {},        noteID(), true,
        false,           fieldList,           fieldList, {},       {title(titleHelp), format(), fields()}};
  };
  rows.push_back(
      noteListing({"attachments", "list"}, "List a note's attachments.", {"filename", "size"}, kSelectByTitle));

  rows.push_back(
      {{"attachments", "add"},
       "Attach bytes read from stdin; a link is appended to the note.",
       {},
       noteID(),
       false,
       true,
       {},
       {},
       {},
       {title(), valued("--filename", 'f', "filename", "Name for the attachment (required)."), noUpdateModified()}});
  rows.push_back(
      {{"attachments", "add-url"},
       "Attach a file downloaded from an https URL; a link is appended.",
       {},
       noteID(),
       false,
       false,
       {},
       {},
       {},
       {title(), valued("--url", 'u', "url", "The https URL to download (required)."),
        valued("--filename", 'f', "filename", "Name for the attachment. Defaults to the last path segment of the URL."),
        noUpdateModified()}});
  rows.push_back({{"attachments", "delete"},
                  "Delete an attachment and its link.",
                  {},
                  noteID(),
                  false,
                  false,
                  {},
                  {},
                  {},
                  {title(), valued("--filename", 'f', "filename", "Name of the attachment file to delete (required)."),
                   noUpdateModified()}});
  rows.push_back(
      {{"attachments", "save"},
       "Write an attachment's bytes to stdout.",
       {},
       noteID(),
       false,
       false,
       {},
       {},
       {},
       {title(), valued("--filename", 'f', "filename", "Name of the attachment file to write out (required).")}});

  rows.push_back(noteListing({"pin", "list"}, "Show where one note is pinned, or every pin context currently in use.",
                             {"pin"}, kSelectNoteOrLibrary));
  rows.push_back({{"pin", "add"},
                  "Pin a note in All Notes and/or within tags.",
                  {},
                  {{"note-id", false}, {"targets", true}},
                  false,
                  false,
                  {},
                  {},
                  {},
                  {title()}});
  rows.push_back({{"pin", "remove"},
                  "Unpin a note from All Notes and/or tags.",
                  {},
                  {{"note-id", false}, {"targets", true}},
                  false,
                  false,
                  {},
                  {},
                  {},
                  {title()}});

  auto move = [](std::string word, std::string overview) {
    return CommandRow{{word}, std::move(overview), {}, noteID(), false, false, {}, {}, {}, {title()}};
  };
  rows.push_back(move("trash", "Send a note to the trash."));
  rows.push_back(move("archive", "Send a note to the archive."));
  rows.push_back(move("restore", "Bring a note back from the trash or archive."));

  rows.push_back(
      {{"app", "open"},
       "Show a note in the app.",
       {},
       noteID(),
       false,
       false,
       {},
       {},
       {},
       {title(), freeText(valued("--header", {}, "header", "Heading inside the note to scroll to.")),
        flag("--edit", "Put the caret in the editor. Ignored when a selection is set."),
        flag("--new-window", "Open the note in its own window."),
        flag("--float", "Show the note in a floating panel that stays above other windows."),
        freeText(valued("--selection-text", {}, "selection-text",
                        "Text to select once the note is open. Case-sensitive; it must occur exactly once. Excludes "
                        "--selection-offset.")),
        integer(valued("--selection-offset", {}, "selection-offset",
                       "UTF-8 byte offset where the selection starts. Excludes --selection-text.")),
        integer(valued("--selection-length", {}, "selection-length",
                       "Selection length in UTF-8 bytes; 0 or absent gives a caret. Used only with "
                       "--selection-offset."))}});

  std::vector<std::string> selectionAll = kNoteFields;
  for (const char* name : {"selectionOffset", "selectionLength", "selectionText"}) selectionAll.push_back(name);
  rows.push_back({{"app", "get-selection"},
                  "Print what is selected in the note open in the app.",
                  {},
                  {},
                  true,
                  false,
                  {"id", "title", "selectionOffset", "selectionLength", "selectionText"},
                  selectionAll,
                  {"content"},
                  {format(), fields()}});

  rows.push_back(
      {{"mcp-server"},
       "Serve the library to MCP clients over stdio.",
       {},
       {},
       false,
       false,
       {},
       {},
       {},
       {valued("--only-tags", {}, "only-tags",
               "Comma-separated tags. Serve only notes with one of these tags or a nested child."),
        valued("--exclude-tags", {}, "exclude-tags",
               "Comma-separated tags. Hide notes with one of these tags or a nested child. Wins over --only-tags.")}});
  return rows;
}

const std::vector<CommandRow>& rows() {
  static const std::vector<CommandRow> value = makeRows();
  return value;
}

OptionSpec specOf(const OptionRow& row) {
  OptionSpec spec;
  spec.longName = row.longName;
  spec.shortName = row.shortName;
  spec.aliases = row.aliases;
  spec.valueName = row.valueName;
  spec.defaultValue = row.defaultValue;
  spec.escapes = row.escapes;
  spec.repeatable = row.repeatable;
  spec.integer = row.integer;
  spec.freeText = row.freeText;
  return spec;
}

// "ravonotes", the path, then "[<argument>]" ("[<argument> ...]" for the
// variadic one) and "[--option <value>]" or "[--flag]" in row order.
std::string plainUsage(const CommandRow& row) {
  std::string line = "ravonotes " + joined(row.path, " ");
  for (const ArgumentSpec& argument : row.arguments) {
    line += " [<" + argument.name + (argument.variadic ? "> ...]" : ">]");
  }
  for (const OptionRow& option : row.options) {
    line += " [" + option.longName + (option.valueName ? " <" + *option.valueName + ">]" : "]");
  }
  return line;
}

std::vector<CommandSpec> makeAll() {
  std::vector<CommandSpec> all;
  for (const CommandRow& row : rows()) {
    CommandSpec spec;
    spec.path = row.path;
    spec.arguments = row.arguments;
    for (const OptionRow& option : row.options) spec.options.push_back(specOf(option));
    spec.acceptsFormat = row.acceptsFormat;
    spec.defaultFields = row.defaultFields;
    spec.allFields = row.allFields;
    spec.extraFields = row.extraFields;
    spec.readsContentFromStdin = row.readsContentFromStdin;
    spec.options.push_back(specOf({"--data-dir", {}, {}, "path", {}, false, false, ""}));
    all.push_back(std::move(spec));
  }
  return all;
}

}  // namespace

std::string CommandSpec::key() const {
  return joined(path, " ");
}

const OptionSpec* CommandSpec::option(const std::string& name) const {
  for (const OptionSpec& option : options) {
    if (option.longName == name) return &option;
    for (const std::string& alias : option.aliases) {
      if (alias == name) return &option;
    }
  }
  return nullptr;
}

const OptionSpec* CommandSpec::option(char letter) const {
  for (const OptionSpec& option : options) {
    if (option.shortName == letter) return &option;
  }
  return nullptr;
}

const std::vector<CommandSpec>& CommandSpec::all() {
  static const std::vector<CommandSpec> value = makeAll();
  return value;
}

const CommandSpec* CommandSpec::byPath(const std::vector<std::string>& path) {
  static const std::map<std::vector<std::string>, const CommandSpec*> index = [] {
    std::map<std::vector<std::string>, const CommandSpec*> built;
    for (const CommandSpec& spec : all()) {
      if (!built.emplace(spec.path, &spec).second) {
        std::fprintf(stderr, "ravonotes: two commands share the path '%s'\n", spec.key().c_str());
        std::abort();
      }
    }
    return built;
  }();
  auto found = index.find(path);
  return found == index.end() ? nullptr : found->second;
}

const std::vector<std::string>& CommandSpec::topLevelNames() {
  static const std::vector<std::string> value = [] {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const CommandSpec& spec : all()) {
      if (seen.insert(spec.path.front()).second) names.push_back(spec.path.front());
    }
    return names;
  }();
  return value;
}

const std::map<std::string, std::vector<std::string>>& CommandSpec::subcommandsByGroup() {
  static const std::map<std::string, std::vector<std::string>> value = [] {
    std::map<std::string, std::vector<std::string>> groups;
    for (const CommandSpec& spec : all()) {
      if (spec.path.size() == 2) groups[spec.path[0]].push_back(spec.path[1]);
    }
    return groups;
  }();
  return value;
}

const std::map<std::string, std::string>& CommandSpec::defaultSubcommands() {
  static const std::map<std::string, std::string> value = [] {
    std::map<std::string, std::string> defaults;
    for (const GroupRow& group : groupRows()) {
      if (group.defaultSubcommand) defaults[group.name] = *group.defaultSubcommand;
    }
    return defaults;
  }();
  return value;
}

namespace RavoNotesCLI {

const std::map<std::string, std::string>& usageLines() {
  static const std::map<std::string, std::string> value = [] {
    std::map<std::string, std::string> lines = {{"", "ravonotes [--version] <subcommand>"}};
    for (const GroupRow& group : groupRows()) lines[group.name] = "ravonotes " + group.name + " <subcommand>";
    for (const CommandRow& row : rows()) lines[joined(row.path, " ")] = row.usage ? *row.usage : plainUsage(row);
    return lines;
  }();
  return value;
}

const std::map<std::string, std::map<std::string, std::string>>& optionHelpTexts() {
  static const std::map<std::string, std::map<std::string, std::string>> value = [] {
    std::map<std::string, std::map<std::string, std::string>> texts;
    for (const CommandRow& row : rows()) {
      auto& table = texts[joined(row.path, " ")];
      for (const OptionRow& option : row.options) {
        table[option.longName] = option.help;
        for (const std::string& alias : option.aliases) table[alias] = option.help;
      }
    }
    return texts;
  }();
  return value;
}

const std::map<std::string, std::string>& globalOptionHelp() {
  static const std::map<std::string, std::string> value = {{"--data-dir", kDataDirHelp}};
  return value;
}

std::optional<std::string> optionHelp(const std::string& commandKey, const std::string& longName) {
  const auto& texts = optionHelpTexts();
  if (auto command = texts.find(commandKey); command != texts.end()) {
    if (auto text = command->second.find(longName); text != command->second.end()) return text->second;
  }
  if (auto global = globalOptionHelp().find(longName); global != globalOptionHelp().end()) return global->second;
  return std::nullopt;
}

std::optional<std::string> overviewSentence(const std::string& commandKey) {
  for (const CommandRow& row : rows()) {
    if (joined(row.path, " ") == commandKey) return row.overview;
  }
  return std::nullopt;
}

std::optional<std::string> groupOverview(const std::string& group) {
  for (const GroupRow& row : groupRows()) {
    if (row.name == group) return row.overview;
  }
  return std::nullopt;
}

const std::vector<std::pair<std::string, std::string>>& subcommandSummaries() {
  static const std::vector<std::pair<std::string, std::string>> value = [] {
    std::vector<std::pair<std::string, std::string>> summaries;
    for (const std::string& name : CommandSpec::topLevelNames()) {
      if (auto group = groupOverview(name)) {
        summaries.emplace_back(name, *group);
        continue;
      }
      for (const CommandRow& row : rows()) {
        if (row.path == std::vector<std::string>{name})
          summaries.emplace_back(name, row.summary.value_or(row.overview));
      }
    }
    return summaries;
  }();
  return value;
}

}  // namespace RavoNotesCLI
}  // namespace ravo
