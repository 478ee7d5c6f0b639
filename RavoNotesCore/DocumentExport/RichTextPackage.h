#pragma once
// RichTextPackage: one note as a single RTF file, written from its DocModel.
//
// Paragraphs, headings (bold, larger), block quotes (indented), bullet,
// numbered and task lists (RTF list tables, nested by level; continued
// paragraphs indented without a marker), code blocks and inline code (a
// fixed-pitch font), bold, italic, underline, strike-through, superscript,
// highlight colours, links (HYPERLINK fields), line breaks, tables (one RTF
// row per model row, column spans widening the cell) and rules (a bottom
// border). Text leaves as 7-bit RTF: everything else as \uN with a "?"
// fallback.
//
// Pictures travel inside the file as \pngblip or \jpegblip pictures at the
// run's width (pixels at 96 per inch), never wider than 5.9 inches, and keep
// their aspect ratio. Each distinct reference is resolved once. A reference
// that resolves to nothing, or bytes that are not PNG or JPEG with a
// readable size, become "[" + alternative text + "]".
//
// Stateless and synchronous on the caller's thread.
#include <string>

#include "RavoNotesCore/DocumentExport/DocModel.h"

namespace ravo::RichTextPackage {

// The RTF text (ASCII). Throws only what `pictures` throws.
[[nodiscard]] std::string rtf(const DocModel& model, const PictureResolver& pictures);

}  // namespace ravo::RichTextPackage
