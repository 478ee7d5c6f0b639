#pragma once
// The text recognised in a note's attachments, which searches within a note
// look through beside its text.
#include <map>
#include <string>

namespace ravo {

class Database;

// The recognised texts of a note's attachments whose recognition is done, by
// file-name key (a later row wins). Runs inside the caller's read.
[[nodiscard]] std::map<std::string, std::string> recognisedAttachmentTexts(const std::string& noteId, Database& db);

}  // namespace ravo
