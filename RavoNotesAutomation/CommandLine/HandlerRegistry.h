#pragma once
// The handlers of the tool's commands, by command path. Merged once, on first
// use, from the tables of the command groups; read-only afterwards.
#include <map>
#include <string>
#include <vector>

#include "RavoNotesAutomation/CommandLine/CommandRun.h"

namespace ravo::RavoNotesCLI {

using HandlerTable = std::map<std::vector<std::string>, CommandHandler>;

const HandlerTable& handlerRegistry();

// The group tables the registry is merged from, in merge order.
const HandlerTable& readHandlers();        // list, search, show, tags list, pin list
const HandlerTable& sectionHandlers();     // cat, outline, search-in
const HandlerTable& writeHandlers();       // create, append, edit, overwrite, tags and pins, moves
const HandlerTable& attachmentHandlers();  // attachments list, add, add-url, delete, save
const HandlerTable& serverHandlers();      // mcp-server
const HandlerTable& appHandlers();         // app open, app get-selection

}  // namespace ravo::RavoNotesCLI
