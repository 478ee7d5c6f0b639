#include "RavoNotesAutomation/Service/RecognisedTexts.h"

#include "RavoNotesCore/Database/Database.h"

namespace ravo {

std::map<std::string, std::string> recognisedAttachmentTexts(const std::string& noteId, Database& db) {
  std::map<std::string, std::string> texts;
  db.forEach(
      "SELECT filenameKey, ocrText FROM attachment\nWHERE noteId = ? AND ocrState = 'done' AND ocrText IS NOT NULL "
      "AND ocrText != '' AND deletedAt IS NULL",
      {noteId}, [&](const Row& row) { texts[row.get<std::string>(0)] = row.get<std::string>(1); });
  return texts;
}

}  // namespace ravo
