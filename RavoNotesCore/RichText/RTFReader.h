#pragma once
// Our own RTF reader: RTF as word processors and the system's text views
// write it, and RTFD packages (the RTF of a folder whose files it names),
// read into a RichText::Document.
//
// Read: paragraphs (\par), line breaks (\line), tabs; bold, italic,
// underline and strike-through; monospace fonts (\fmodern, \fprq1 and known
// fixed-pitch families); links (HYPERLINK fields); text lists from
// \listtable, \listoverridetable, \ls and \ilvl (with \levelmarker where
// present); PNG and JPEG pictures (\pict with \pngblip or \jpegblip, in hex
// or \bin); other pictures as attachments without bytes; RTFD files named
// by \NeXTGraphic. Text in \ansicpg and \fcharset code pages and \uN.
// Not read: sizes, colours, indents, tables (cells become tabs).
//
// The input is untrusted: groups nest at most `maxGroupDepth` deep (deeper
// content is dropped), \bin never reads past the input, and the whole reader
// runs on an explicit stack. Never fails; bad input gives what could be read.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/RichText/RichTextDocument.h"

namespace ravo::RichText {

inline constexpr std::size_t maxGroupDepth = 256;

// The bytes of a file of the RTFD package by its name, or none. The reader
// asks only for plain names (no "/", not "." or "..").
using PackageFiles = std::function<std::optional<std::string>(const std::string& name)>;

[[nodiscard]] Document readRTF(std::string_view rtf, const PackageFiles& files = {});

}  // namespace ravo::RichText
