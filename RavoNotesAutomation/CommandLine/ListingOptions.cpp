#include "RavoNotesAutomation/CommandLine/ListingOptions.h"

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Engine/SectionCommands.h"
#include "RavoNotesAutomation/Service/InputLimits.h"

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
  InputLimits::checkQuery(query);
  return query;
}

}  // namespace ravo::RavoNotesCLI
