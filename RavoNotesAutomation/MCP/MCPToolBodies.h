#pragma once
// The bodies of the MCP tools, one function per tool (pairs that differ only
// in direction share one). Each reads its arguments, checks them, and only
// then obtains the library. Throws AutomationError.
#include "RavoNotesAutomation/MCP/MCPTools.h"

namespace ravo::mcptools {

// Listing and search
JSONValue listNotes(const MCPTools::Call& call);
JSONValue searchNotes(const MCPTools::Call& call);
JSONValue getNote(const MCPTools::Call& call);
JSONValue listTags(const MCPTools::Call& call);
JSONValue listPins(const MCPTools::Call& call);

// Section reading
JSONValue readNoteContent(const MCPTools::Call& call);
JSONValue readNoteOutline(const MCPTools::Call& call);
JSONValue searchInNote(const MCPTools::Call& call);

// Note creation
JSONValue createNote(const MCPTools::Call& call);
JSONValue createNoteFromTemplate(const MCPTools::Call& call);
JSONValue captureThought(const MCPTools::Call& call);

// Note editing
JSONValue appendToNote(const MCPTools::Call& call);
JSONValue overwriteNote(const MCPTools::Call& call);
JSONValue editNote(const MCPTools::Call& call);

// Pins and library-wide tag changes
JSONValue addPins(const MCPTools::Call& call);
JSONValue removePins(const MCPTools::Call& call);
JSONValue renameTag(const MCPTools::Call& call);
JSONValue deleteTag(const MCPTools::Call& call);

// Attachments and the application
JSONValue listAttachments(const MCPTools::Call& call);
JSONValue deleteAttachment(const MCPTools::Call& call);
JSONValue addAttachmentFromURL(const MCPTools::Call& call);
JSONValue appOpenNote(const MCPTools::Call& call);
JSONValue appGetSelection(const MCPTools::Call& call);

// Tags of one note and the note's location
JSONValue addTags(const MCPTools::Call& call);
JSONValue removeTags(const MCPTools::Call& call);
JSONValue archiveNote(const MCPTools::Call& call);
JSONValue trashNote(const MCPTools::Call& call);
JSONValue restoreNote(const MCPTools::Call& call);

}  // namespace ravo::mcptools
