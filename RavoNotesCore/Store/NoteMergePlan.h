#pragma once
// The text and attachment files of one note made from several.
//
// Pure: reads no database and no file; the caller lists each note's
// attachment folder. Every file the merged note takes gets a name unique by
// its key (NFC, lower-cased) and the links of the text follow the new names.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/Note.h"

namespace ravo {

struct NoteMergePlan {
  struct File {
    std::string noteID;  // the note the file comes from
    std::string source;  // its name in that note's folder
    std::string name;    // its name in the merged note
    friend bool operator==(const File&, const File&) = default;
  };

  std::string text;
  std::vector<File> files;

  friend bool operator==(const NoteMergePlan&, const NoteMergePlan&) = default;

  // The file names of one note's attachment folder, in any order.
  using FolderLister = std::function<std::vector<std::string>(const Note&)>;

  // Notes in the wanted order; texts joined by one blank line, files the
  // texts refer to carried over with unique names. Never fails.
  [[nodiscard]] static NoteMergePlan make(const std::vector<Note>& notes, const FolderLister& attachmentNames);

  // The text with each attachment link whose file name key is in `renames`
  // pointing at the new name (percent-encoded). Never fails.
  [[nodiscard]] static std::string rewriteAttachmentLinks(std::string_view text,
                                                          const std::map<std::string, std::string>& renames);
};

}  // namespace ravo
