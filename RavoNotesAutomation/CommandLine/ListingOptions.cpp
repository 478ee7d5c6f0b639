#include "RavoNotesAutomation/CommandLine/ListingOptions.h"

#include "RavoNotesAutomation/CommandLine/SectionCommands.h"
#include "RavoNotesAutomation/Service/AutomationError.h"

namespace ravo::RavoNotesCLI {

PageOptions pageOptions(const ParsedCommand& command) {
  PageOptions page;
  page.limit = SectionCommands::nonNegative(command.value("--limit"), "Limit");
  page.offset = SectionCommands::nonNegative(command.value("--offset"), "Offset").value_or(0);
  return page;
}

FieldLists fieldListsOf(const CommandSpec& spec) {
  return {spec.defaultFields, spec.allFields, spec.extraFields};
}

ListingOptions listingOptions(const ParsedCommand& command) {
  ListingOptions options;
  options.page = pageOptions(command);
  options.location = parseLocationFilter(command.value("--location"));
  options.sort = SortSpec::parse(command.value("--sort"));
  options.countMode = command.has("--count");
  if (!options.countMode) options.fields = parseFieldList(command.value("--fields"), fieldListsOf(command.spec));
  return options;
}

std::string searchQueryText(const ParsedCommand& command) {
  std::optional<std::string> positional = command.positional(0);
  std::optional<std::string> option = command.value("--query");
  if (positional && option) {
    throw AutomationError(ErrorCode::usage, "Specify the query as a positional argument or --query, not both");
  }
  std::string query = positional ? *positional : option.value_or("");
  if (query.empty()) throw AutomationError(ErrorCode::usage, "Query is required");
  return query;
}

void WhereClause::add(std::string condition, std::vector<std::string> values) {
  conditions.push_back(std::move(condition));
  arguments.insert(arguments.end(), values.begin(), values.end());
}

std::string WhereClause::text() const {
  std::string out;
  for (std::size_t i = 0; i < conditions.size(); ++i) {
    if (i > 0) out += " AND ";
    out += conditions[i];
  }
  return out;
}

WhereClause listWhere(LocationFilter location, const std::optional<std::string>& tagKey) {
  WhereClause where;
  where.add("n.deletedAt IS NULL");
  if (location != LocationFilter::all) where.add("n.location = ?", {std::string(rawValue(location))});
  if (tagKey) {
    where.add("n.id IN (SELECT nt.noteId FROM note_tag nt JOIN tag t ON t.id = nt.tagId WHERE t.pathKey = ?)",
              {*tagKey});
  }
  where.add("(1)");
  return where;
}

}  // namespace ravo::RavoNotesCLI
