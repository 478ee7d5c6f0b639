#include "RavoNotesAutomation/CommandLine/HelpPages.h"

#include <algorithm>
#include <map>

#include "RavoNotesAutomation/CommandLine/CommandTable.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::RavoNotesCLI {
namespace {

constexpr std::size_t kLabelWidth = 22;
constexpr std::size_t kHelpColumn = 26;

// The tool's overview page up to its list of subcommands.
const std::string kOverviewHead = R"TEXT(OVERVIEW: Read and write your notes from the command line.

USAGE: ravonotes [--version] <subcommand>

OPTIONS:
  -v, --version           Print the version.
  -h, --help              Show help.

SUBCOMMANDS:
)TEXT";

// Follows the list of subcommands.
const std::string kOverviewRest = R"TEXT(
HELP:
  ravonotes -h, ravonotes help       This overview.
  ravonotes help <subcommand>        Help for one command.
  ravonotes help all                 Every command's help in one document.
  ravonotes --generate-completion-script <shell>
                                     Completion script for zsh, bash or fish.

OUTPUT:
  --format tsv     Tab-separated rows without a header (default).
  --format csv     RFC 4180 rows with a header.
  --format json    One JSON document on stdout, errors included.
  --fields a,b     Pick fields: comma-separated names, or `all`. The defaults depend on the command.

  JSON shapes: a list of results is `[{...},{...}]` (empty: `[]`), a single result is `{...}`,
  an error is `{"error":{"code":"...","message":"..."}}` on stdout.
  Exceptions: cat gives `{"content":"..."}`, attachments save gives
  `{"filename":...,"size":N,"base64":"..."}`.

  Commands that change something print nothing on success and take no --format;
  the exit status is the result. MCP tools return structured results for writes.

NOTE FIELDS:
  id, title, locked, tags, length (UTF-8 bytes), created, modified, pins, location
  (notes, trash or archive), todos (open tasks), done (checked tasks), attachments.
  `content` is only printed when named, and `all` does not include it: use `--fields all,content`.

CONVENTIONS:
  Exit status: 0 success, 1 the operation failed, 64 the command line is wrong.
  Errors: plain text on stderr; with --format json a JSON object on stdout. The status is the same.
  Tags: #one, #several words#, #parent/child. The leading # is optional on input.
  Timestamps: ISO 8601 in UTC (YYYY-MM-DDTHH:MM:SSZ).
  Escapes: TSV cells and text options use \n \r \t \\. Text read from stdin is taken literally.
  --content: read from stdin when the option is absent.
  Notes are selected by id or by --title (any case).
  Locked notes never give up their text through the CLI.

SECTION ADDRESSES:
  A section is a heading and everything below it. Its address is the heading line as written,
  `#` marks included; case matters, spacing does not. Several heading lines joined by `\n`
  spell out a path from an outer heading to an inner one. A heading that occurs twice needs
  its parents, or a last line holding a 1-based number that picks the Nth match. A last line
  `preamble` means the text under a heading, before its first subheading. `ravonotes outline`
  lists every address of a note, and a wrong address is answered with candidates.
    "## Usage"                the one section with that heading
    "# Guide\n## Usage"       `## Usage` below `# Guide`
    "# Guide\n## Usage\n2"    the second `## Usage` below `# Guide`
    "## Usage\npreamble"      the text under `## Usage`, before its first subheading

MARKDOWN:
  Notes are Markdown with these extras: ==highlight== (==🔴text== and 🔵 🟢 🟡 🟣 for colours),
  ~underline~, ~~strikethrough~~, #tags, [[Note Title]] and [[Note Title|label]] links,
  $inline$ and $$block$$ math, - [ ] and - [x] tasks, pipe tables (a pipe at both ends of every row),
  callouts (> [!NOTE], also TIP, IMPORTANT, WARNING, CAUTION) and YAML front matter on the first line.
  Switched off: setext headings, indented code blocks and lazy continuation. Long lines soft-wrap.

GLOBAL OPTIONS:
  --data-dir <path>       Use the library in <path> (also RAVONOTES_DATA_DIR).)TEXT";

// Help texts of positional arguments, by command key and argument name.
const std::map<std::pair<std::string, std::string>, std::string>& argumentHelp() {
  static const std::string byID = "Id of the note. Give this or --title, not both.";
  static const std::string ofLibrary = "Id of a note. Without an id or title the command covers the whole library.";
  static const std::map<std::pair<std::string, std::string>, std::string> value = {
      {{"search", "query-arg"}, "The query (see SEARCH SYNTAX). A query that starts with a dash goes through --query."},
      {{"cat", "note-id"}, byID},
      {{"show", "note-id"}, byID},
      {{"outline", "note-id"}, byID},
      {{"search-in", "note-id"}, byID},
      {{"create", "title"},
       "Title, written as a `#` heading above the content (below any front matter). Skipped when the content "
       "already starts with it. Without a title the first content line serves as the title."},
      {{"append", "note-id"}, byID},
      {{"edit", "note-id"}, byID},
      {{"overwrite", "note-id"}, byID},
      {{"tags list", "note-id"}, ofLibrary},
      {{"tags add", "note-id"}, "Id of the note, then the tags to add."},
      {{"tags add", "tags"},
       "Tags to add. A leading # and whitespace are dropped; nested tags use slashes; names may contain spaces. "
       "Tags already present are skipped."},
      {{"tags remove", "note-id"}, "Id of the note, then the tags to remove."},
      {{"tags remove", "tags"},
       "Tags to remove. A leading # and whitespace are dropped. Tags the note does not have are skipped."},
      {{"tags rename", "old"}, "Tag to rename. A leading # and whitespace are dropped."},
      {{"tags rename", "new"}, "The new name. A leading # and whitespace are dropped."},
      {{"tags delete", "tag"}, "Tag to delete. A leading # and whitespace are dropped."},
      {{"attachments list", "note-id"}, byID},
      {{"attachments add", "note-id"}, byID},
      {{"attachments add-url", "note-id"}, byID},
      {{"attachments delete", "note-id"}, byID},
      {{"attachments save", "note-id"}, byID},
      {{"pin list", "note-id"}, ofLibrary},
      {{"pin add", "note-id"}, "Id of the note, then the pin targets."},
      {{"pin add", "targets"},
       "Use `global` for the All Notes pin, tag names for tag pins, or both (a leading # and whitespace are "
       "ignored). Every tag has to exist, or no pin is added."},
      {{"pin remove", "note-id"}, "Id of the note, then the pin targets."},
      {{"pin remove", "targets"},
       "`global` and/or tag names to unpin from (a leading # and whitespace are dropped). All tags must exist, "
       "otherwise nothing is removed."},
      {{"trash", "note-id"}, byID},
      {{"archive", "note-id"}, byID},
      {{"restore", "note-id"}, byID},
      {{"app open", "note-id"}, byID},
  };
  return value;
}

// The sections that close each command's page. A line that does not start with
// a blank is a section heading and gets an empty line before it.
const std::map<std::string, std::string>& furtherSections() {
  static const std::map<std::string, std::string> value = {
      {"list", R"TEXT(RESULT:
  No match: `[]` on stdout with --format json, otherwise `No notes found.` on stderr. The status is 0 either way.
  For negation, several tags or dates use `search`.
EXAMPLES:
  ravonotes list
  ravonotes list --tag work
  ravonotes list --tag work --sort modified:asc --fields id,title,modified
  ravonotes list -n 20 --format json --fields all
  ravonotes list --count)TEXT"},
      {"search", R"TEXT(SEARCH SYNTAX:
  words              all words must occur; `a or b` accepts either
  "a phrase"         the exact phrase
  -term              leave out notes that match the term or filter
  #tag               the tag or its nested children; !#tag only that tag; #*/tag only nested children
  @today @yesterday @last7days     modified then (any number of days for last)
  @date(2026-10-26) @date(<2026-10-26) @date(>2026-10-26)     modified on, before, after
  @ctoday @created7days @cdate(2026-10-26)     the same, by creation date
  @todo @done @task  has open tasks / all tasks checked / has any task
  @tagged @untagged  has at least one tag / has none
  @title             words only match titles
  @pinned            pinned in All Notes
  @images @files @attachments @code     contains that kind of content
  @locked @readonly @empty @untitled    note state
  @wikilinks @backlinks     links to other notes / is linked from other notes
  @ocr               also search text recognised in attachments
  Filters combine: ravonotes search "@today @todo meeting"
RESULT:
  The `matches` field counts the text hits in each note; it is 0 for queries without words (such as @today).
  No match: `[]` on stdout with --format json, otherwise `No notes found.` on stderr. The status is 0 either way.
EXAMPLES:
  ravonotes search "meeting notes"
  ravonotes search "@today @todo" --format json
  ravonotes search --query "- [ ]" --fields id,title,matches
  ravonotes search "@todo" --count)TEXT"},
      {"cat", R"TEXT(RESULT:
  Plain output is the raw text with no escaping. --format csv: a `content` header and one quoted row.
  --format json: `{"content":"..."}`. A whole-note read adds `"hash"`; a --section read adds `"section"`
  (address, offset, length) and a `"hash"` of that section. `overwrite --base` takes such a hash,
  and reading is the only way to get one. For metadata use `show`.
EXAMPLES:
  ravonotes cat <note-id>
  ravonotes cat --title "Mars"
  ravonotes cat <note-id> --section "## Setup"
  ravonotes cat <note-id> --offset 0 --limit 500)TEXT"},
      {"show", R"TEXT(RESULT:
  A locked note shows its metadata, but asking for its content is refused.
EXAMPLES:
  ravonotes show <note-id>
  ravonotes show --title "Mars" --format json --fields all
  ravonotes show <note-id> --fields all,content)TEXT"},
      {"outline", R"TEXT(RESULT:
  One row per heading and per section preamble, in document order. Every address can be passed to the
  --section option of other commands; in TSV a multi-line address shows its line breaks as \n.
EXAMPLES:
  ravonotes outline <note-id>
  ravonotes outline --title "Cooking notes"
  ravonotes outline <note-id> --section "## Usage"
  ravonotes outline <note-id> --format json)TEXT"},
      {"search-in", R"TEXT(RESULT:
  Each hit has a snippet and its section (blank in a note without headings). `source` is `body` for text in the note
  or `attachment` for text recognised in an image or PDF; then `offset` points at the attachment's link.
  Snippets use \n \r \t \\ escapes in TSV. No output with status 0 means no match.
EXAMPLES:
  ravonotes search-in <note-id> --string "TODO"
  ravonotes search-in --title "Mars" --string "water" --format json
  ravonotes search-in <note-id> --string "TODO" --count
  ravonotes search-in <note-id> --string "TODO" --section "## Tasks")TEXT"},
      {"create", R"TEXT(NOTES:
  --tags and #tags written in the content are independent and both apply. Prefer --tags: it puts them where
  the tag-position setting says.
EXAMPLES:
  ravonotes create "My Note" --content "Body text"
  ravonotes create --content "# Quick Capture\nSome thoughts"
  ravonotes create "My Note" --tags "work,draft" --format json
  printf "line1\nline2" | ravonotes create "My Note" --fields id,length)TEXT"},
      {"append", R"TEXT(RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
EXAMPLES:
  ravonotes append <note-id> --content "New paragraph"
  printf "New content" | ravonotes append <note-id>
  ravonotes append --title "Mars" --content "Update" --position beginning
  ravonotes append <note-id> --section "## Tasks" --content "- [ ] New task")TEXT"},
      {"edit", R"TEXT(BATCHES:
  Each --find takes the action that follows it on the command line (--replace, --insert-after,
  --insert-before or --delete), so one call can mix actions. The batch is atomic: if one find fails,
  nothing is written.
ATTACHMENT GATE:
  A write that would drop attachments is refused unless you pass --force; the error lists the files.
  Tag changes are not gated.
RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
EXAMPLES:
  ravonotes edit <note-id> --find "TODO" --replace "DONE"
  ravonotes edit <note-id> --find "## Notes" --insert-after "\nNew line"
  ravonotes edit <note-id> --find "## Notes" --insert-before "Intro paragraph\n\n"
  ravonotes edit <note-id> --find "obsolete paragraph\n" --delete
  ravonotes edit <note-id> --find "cat" --replace "dog" --all --word
  ravonotes edit <note-id> --find "alpha" --replace "BETA" \
                    --find "draft note\n" --delete \
                    --find "## Notes" --insert-before "Intro\n\n"
  ravonotes edit <note-id> --section "## Tasks" --find "done" --replace "DONE")TEXT"},
      {"overwrite", R"TEXT(NOTES:
  The text replaces the whole note, so title and tags must be part of it. For a section, the heading line is replaced
  too; to replace only the text under it, address `## Heading\npreamble`. A whole-note hash comes from
  `ravonotes cat --format json`, a section hash from `ravonotes cat --section <address> --format json`.
  The line break before the next heading is kept, so the content need not end in one.
  A write that would drop attachments is refused unless you pass --force; tag changes are not gated.
RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
EXAMPLES:
  ravonotes overwrite <note-id> --base abc1234 --content "# Title\nBody"
  printf "# Title\nBody" | ravonotes overwrite <note-id> --base abc1234
  ravonotes overwrite <note-id> --content "# Title\nBody"
  ravonotes overwrite <note-id> --content "# Title only" --force
  ravonotes overwrite <note-id> --section "## Tasks" --base def5678 \
                      --content "## Tasks\nRewritten body")TEXT"},
      {"tags list", R"TEXT(RESULT:
  Sorted alphabetically, e.g. `#several words#` and `#parent/child`.
EXAMPLES:
  ravonotes tags list
  ravonotes tags list <note-id>
  ravonotes tags list --title "Mars" --format json
  ravonotes tags list --count)TEXT"},
      {"tags add", R"TEXT(RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
  Tags go where the tag-position setting says (bottom by default). The modification date is not changed.
EXAMPLES:
  ravonotes tags add <note-id> work "work/meetings"
  ravonotes tags add --title "Mars" favorite)TEXT"},
      {"tags remove", R"TEXT(RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
  The modification date is not changed.
EXAMPLES:
  ravonotes tags remove <note-id> draft wip
  ravonotes tags remove --title "Mars" draft)TEXT"},
      {"tags rename", R"TEXT(RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
  Nested children follow the rename. A tag that does not exist is a no-op. Refused when the new name exists
  (unless --force) and when any affected note is locked. Modification dates are not changed.
EXAMPLES:
  ravonotes tags rename work job
  ravonotes tags rename --from draft --to published
  ravonotes tags rename old-tag existing-tag --force)TEXT"},
      {"tags delete", R"TEXT(RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
  Nested children are deleted with it. A tag that does not exist is a no-op. Refused when any affected note is
  locked. Modification dates are not changed.
EXAMPLES:
  ravonotes tags delete draft
  ravonotes tags delete --name "work/old")TEXT"},
      {"attachments list", R"TEXT(RESULT:
  `size` is in bytes. No output means the note has no attachments.
EXAMPLES:
  ravonotes attachments list <note-id>
  ravonotes attachments list --title "Mars" --format json)TEXT"},
      {"attachments add", R"TEXT(RESULT:
  A Markdown link to the file is appended to the note. If the name is taken, a numbered variant is used
  (`photo.jpg` becomes `photo 2.jpg`) and the link follows it.
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
EXAMPLES:
  cat photo.jpg | ravonotes attachments add <note-id> --filename photo.jpg
  ravonotes attachments add <note-id> --filename photo.jpg < photo.jpg)TEXT"},
      {"attachments add-url", R"TEXT(RESULT:
  The scheme must be https://; http://, file:// and data: are refused. A Markdown link to the file is appended;
  if the name is taken, a numbered variant is used (`photo 2.jpg`) and the link follows it.
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
EXAMPLES:
  ravonotes attachments add-url <note-id> --url https://example.com/photo.jpg
  ravonotes attachments add-url <note-id> --url https://example.com/raw --filename photo.jpg)TEXT"},
      {"attachments delete", R"TEXT(RESULT:
  The file is deleted and its link is removed from the note text; no follow-up edit is needed.
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
EXAMPLES:
  ravonotes attachments delete <note-id> --filename photo.jpg)TEXT"},
      {"attachments save", R"TEXT(RESULT:
  Raw bytes on stdout. Refused when stdout is a terminal, so redirect it. To get text, pipe through base64.
EXAMPLES:
  ravonotes attachments save <note-id> --filename photo.jpg > photo.jpg)TEXT"},
      {"pin list", R"TEXT(RESULT:
  `global` is the All Notes pin; `#tag` entries are pins within that tag. With a note: where it is pinned, and
  no output means it is not pinned. Without a note: every context in use, and no output means nothing is pinned.
EXAMPLES:
  ravonotes pin list
  ravonotes pin list <note-id>
  ravonotes pin list --title "Mars" --format json)TEXT"},
      {"pin add", R"TEXT(RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
  Pins that already exist are skipped.
EXAMPLES:
  ravonotes pin add <note-id> global
  ravonotes pin add <note-id> work projects
  ravonotes pin add --title "Mars" global work)TEXT"},
      {"pin remove", R"TEXT(RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
EXAMPLES:
  ravonotes pin remove <note-id> global
  ravonotes pin remove <note-id> work
  ravonotes pin remove --title "Mars" global work)TEXT"},
      {"trash", R"TEXT(RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
  The note stays recoverable: `ravonotes restore` brings it back.
EXAMPLES:
  ravonotes trash <note-id>
  ravonotes trash --title "Old Note")TEXT"},
      {"archive", R"TEXT(RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
  The note leaves the active list but is kept; `ravonotes restore` moves it back.
EXAMPLES:
  ravonotes archive <note-id>
  ravonotes archive --title "Finished Project")TEXT"},
      {"restore", R"TEXT(RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
  A note that is already in the active list is left alone.
EXAMPLES:
  ravonotes restore <note-id>
  ravonotes restore --title "Recovered Draft")TEXT"},
      {"app open", R"TEXT(RESULT:
  Prints nothing on success; the exit status tells the result. Failures go to stderr.
  The app is brought to the front with the note open.
EXAMPLES:
  ravonotes app open <note-id>
  ravonotes app open --title "Mars" --header "Moons" --edit
  ravonotes app open --title "Mars" --selection-text "Phobos"
  ravonotes app open <note-id> --new-window)TEXT"},
      {"app get-selection", R"TEXT(RESULT:
  Both selection values count UTF-8 bytes; a caret is a selection of length 0. Empty output (TSV, CSV) or `{}`
  (JSON) with status 0 means no note is open. A locked note reports its metadata but no selection or content.
EXAMPLES:
  ravonotes app get-selection
  ravonotes app get-selection --fields selectionOffset,selectionLength,selectionText
  ravonotes app get-selection --format json --fields all,content)TEXT"},
      {"mcp-server", R"TEXT(SETUP:
  Point an MCP client at `ravonotes mcp-server`. It speaks JSON-RPC 2.0, one JSON message per line on stdin and stdout.
  The tools cover the same operations as the CLI, with deliberate differences: overwrite_note requires `baseHash`,
  attachment removals are declared with `expectedRemovedAttachments` (the CLI has --force), and only the CLI has
  --no-update-modified. Every tool carries readOnlyHint and destructiveHint annotations, so a client can ask the user
  before a destructive call.
SCOPES:
  --only-tags and --exclude-tags (or the variables below) confine the server to the notes those tags select.
  Lists and searches show in-scope notes only, and a call that names a note outside the scope fails with `out_of_scope`.
  With exactly one --only-tags value, create_note adds that tag itself; with several, the call must name one of them.
  rename_tag and delete_tag refuse tags that define the scope. Use one server entry per scope in the client's config.
ADDITIONS:
  create_note_from_template   An extra tool: creates a note from a template (the title or id of a note tagged #template).
  capture_thought   An extra tool: saves the given text as a new note, unchanged.
  RAVONOTES_MCP_ONLY_TAGS     Same as --only-tags when the flag is absent.
  RAVONOTES_MCP_EXCLUDE_TAGS  Same as --exclude-tags when the flag is absent.
PRIVACY:
  The server reads and writes the local library in place. It sends nothing over the network, except that
  add_attachment_from_url downloads the URL it is given. There is no telemetry.)TEXT"},
  };
  return value;
}

std::string optionLabel(const OptionSpec& option) {
  std::string label;
  if (option.shortName) label += std::string("-") + *option.shortName + ", ";
  label += option.longName;
  for (const std::string& alias : option.aliases) label += ", " + alias;
  if (option.valueName) label += " <" + *option.valueName + ">";
  return label;
}

std::string helpOptionEntry() {
  return helpEntry("-h, --help", "Show help for this command.");
}

std::string commandPage(const CommandSpec& spec) {
  const std::string key = spec.key();
  std::string page = "OVERVIEW: " + RavoNotesCLI::overviewSentence(key).value_or("") + "\n\n";
  page += "USAGE: " + usageLines().at(key) + "\n";

  if (!spec.arguments.empty()) {
    page += "\nARGUMENTS:\n";
    for (const ArgumentSpec& argument : spec.arguments) {
      auto help = argumentHelp().find({key, argument.name});
      page += helpEntry("<" + argument.name + ">", help == argumentHelp().end() ? "" : help->second);
    }
  }

  std::vector<const OptionSpec*> options;
  for (const OptionSpec& option : spec.options) {
    if (option.longName != "--data-dir") options.push_back(&option);
  }
  // The page names the options in the order of the usage line; those it does
  // not name keep the table's order after them.
  const std::string& usage = usageLines().at(key);
  auto position = [&](const OptionSpec* option) {
    return usage.find("[" + option->longName + (option->valueName ? " <" : "]"));
  };
  std::stable_sort(options.begin(), options.end(),
                   [&](const OptionSpec* a, const OptionSpec* b) { return position(a) < position(b); });
  page += "\nOPTIONS:\n";
  for (const OptionSpec* option : options) {
    std::string help = optionHelp(key, option->longName).value_or("");
    if (option->defaultValue) help += " (default: " + *option->defaultValue + ")";
    page += helpEntry(optionLabel(*option), help);
  }
  page += helpOptionEntry();

  if (!spec.defaultFields.empty()) {
    page += "\nFIELDS:\n";
    page += "  Default: " + joined(spec.defaultFields, ", ") + "\n";
    page += "  All:     " + joined(spec.allFields, ", ") + "\n";
    if (!spec.extraFields.empty()) page += "  Also on request: content (name it, or use --fields all,content).\n";
  }

  if (auto further = furtherSections().find(key); further != furtherSections().end()) {
    for (std::string_view line : splitLines(further->second)) {
      if (!line.empty() && line.front() != ' ') page += "\n";
      page.append(line).append("\n");
    }
  }
  page.pop_back();  // pages end without a line feed
  return page;
}

std::string groupPage(const std::string& group) {
  std::string page = "OVERVIEW: " + groupOverview(group).value_or("") + "\n\n";
  page += "USAGE: " + usageLines().at(group) + "\n\n";
  page += "OPTIONS:\n" + helpOptionEntry() + "\n";
  page += "SUBCOMMANDS:\n";
  const auto& defaults = CommandSpec::defaultSubcommands();
  auto fallback = defaults.find(group);
  for (const std::string& sub : CommandSpec::subcommandsByGroup().at(group)) {
    std::string label = sub;
    if (fallback != defaults.end() && fallback->second == sub) label += " (default)";
    page += helpEntry(label, overviewSentence(group + " " + sub).value_or(""));
  }
  page += "\n  Run 'ravonotes help " + group + " <subcommand>' for the full help of one subcommand.";
  return page;
}

std::string uppercasedASCII(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::vector<std::string> wrapHelpText(const std::string& text, std::size_t width) {
  // Pieces are the units a line is built from; `glued` pieces follow the
  // previous one directly (after a hyphen) instead of after a blank.
  struct Piece {
    std::u32string text;
    bool glued;
  };
  std::vector<Piece> pieces;
  const std::u32string scalars = unicode::scalars(text);
  std::u32string current;
  bool currentGlued = false;
  auto flush = [&](bool nextGlued) {
    if (!current.empty()) pieces.push_back({current, currentGlued});
    current.clear();
    currentGlued = nextGlued;
  };
  for (std::size_t i = 0; i < scalars.size(); ++i) {
    char32_t c = scalars[i];
    if (c == U' ') {
      flush(false);
      continue;
    }
    current.push_back(c);
    if (c == U'-' && i > 0 && i + 1 < scalars.size() && unicode::isLetter(scalars[i - 1]) &&
        unicode::isLetter(scalars[i + 1])) {
      flush(true);
    }
  }
  flush(false);

  std::vector<std::string> lines;
  std::u32string line;
  for (const Piece& piece : pieces) {
    if (line.empty()) {
      line = piece.text;
      continue;
    }
    std::size_t joined = line.size() + (piece.glued ? 0 : 1) + piece.text.size();
    if (joined <= width) {
      if (!piece.glued) line.push_back(U' ');
      line += piece.text;
    } else {
      lines.push_back(unicode::fromScalars(line));
      line = piece.text;
    }
  }
  if (!line.empty()) lines.push_back(unicode::fromScalars(line));
  return lines;
}

std::string helpEntry(const std::string& label, const std::string& help) {
  std::vector<std::string> lines = wrapHelpText(help);
  const std::string indent(kHelpColumn, ' ');
  std::string out = "  " + label;
  std::size_t first = 0;
  if (unicode::scalarCount(label) <= kLabelWidth) {
    out += std::string(kHelpColumn - 2 - unicode::scalarCount(label), ' ');
    if (!lines.empty()) out += lines[0];
    first = 1;
  }
  out += "\n";
  for (std::size_t i = first; i < lines.size(); ++i) out += indent + lines[i] + "\n";
  return out;
}

const std::vector<std::pair<std::string, std::string>>& helpPages() {
  static const std::vector<std::pair<std::string, std::string>> value = [] {
    std::vector<std::pair<std::string, std::string>> pages;
    std::string lastGroup;
    for (const CommandSpec& spec : CommandSpec::all()) {
      if (spec.path.size() == 2 && spec.path[0] != lastGroup) {
        lastGroup = spec.path[0];
        pages.emplace_back(lastGroup, groupPage(lastGroup));
      }
      pages.emplace_back(spec.key(), commandPage(spec));
    }
    return pages;
  }();
  return value;
}

std::optional<std::string> helpPage(const std::vector<std::string>& path) {
  const std::string key = joined(path, " ");
  for (const auto& [pageKey, page] : helpPages()) {
    if (pageKey == key) return page;
  }
  return std::nullopt;
}

// The overview's head and one line per first word of the command table.
const std::string& overviewHeadAndCommands() {
  static const std::string value = [] {
    std::string text = kOverviewHead;
    for (const auto& [name, summary] : subcommandSummaries()) text += helpEntry(name, summary);
    return text;
  }();
  return value;
}

const std::string& fullOverview() {
  static const std::string value = overviewHeadAndCommands() + kOverviewRest;
  return value;
}

const std::string& shortCommandList() {
  static const std::string value =
      overviewHeadAndCommands() + "\n  Run 'ravonotes help <subcommand>' for the full help of one subcommand.";
  return value;
}

const std::string& allCommandsHelp() {
  static const std::string value = [] {
    std::string text = fullOverview();
    for (const auto& [key, page] : helpPages()) {
      text += "\n\n" + std::string(72, '-') + "\n" + "RAVONOTES " + uppercasedASCII(key) + "\n\n" + page;
    }
    return text;
  }();
  return value;
}

}  // namespace ravo::RavoNotesCLI
