#pragma once
// Rewriting attachment link destinations in place, shared by export and merge.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo::NoteExport {

// Replaces the destination of each occurrence for which `replacement` gives a
// text, last first; lines split at LF (a CR stays part of its line) and the
// parser's byte-order-mark shift on the first line is undone. Never fails.
std::string rewriteDestinations(
    std::string_view text,
    const std::function<std::optional<std::string>(const NoteParser::AttachmentOccurrence&)>& replacement);

// The whole file; throws std::filesystem::filesystem_error when it cannot be read.
std::string readWholeFile(const std::filesystem::path& path);

}  // namespace ravo::NoteExport
