#pragma once
// Rich text (pasted, or an RTF or RTFD file) to the library's Markdown.
//
// Works paragraph by paragraph: each paragraph is cut into pieces of equal
// style, rendered with the shared Markdown text rules (escaping, markers,
// code spans), list paragraphs get "1. " or "- " prefixes indented by level,
// paragraphs wholly in a monospace font become code lines, and pictures are
// stored once per picture and name as attachments. Font sizes, indents and
// tables are not looked at, so rich text never yields headings, quotes or
// tables. Links are kept for http, https and mailto only.
//
// Pure; safe on any thread.
#include <string_view>

#include "RavoNotesCore/Conversion/HTMLToMarkdown.h"
#include "RavoNotesCore/RichText/RTFReader.h"
#include "RavoNotesCore/RichText/RichTextDocument.h"

namespace ravo::AttributedStringToMarkdown {

// Never fails; oversizedImages is always 0.
[[nodiscard]] HTMLToMarkdown::Result convert(const RichText::Document& document);

// Reads RTF (and the files of its RTFD package) and converts it.
[[nodiscard]] HTMLToMarkdown::Result convertRTF(std::string_view rtf, const RichText::PackageFiles& files = {});

}  // namespace ravo::AttributedStringToMarkdown
