#pragma once
// Whether an attachment file of an unlocked note may open in its
// application. Documents open (images, PDF, audio and video, plain text,
// rich text, office files, e-books, ZIP archives); markup only ever shows in
// the previewer; programs, scripts, sources, launchers, links, folders and
// kinds outside these lists are refused (the caller reveals the file in the
// file manager and says why). A file with its execute permission set is
// refused whatever its kind.
//
// Kinds come from the shared MIME database: the kind its name gives and the
// kind its first bytes give. Text that claims to be a document is read
// (at most its first kilobyte) for a markup opening; unreadable files,
// binary data and UTF-16 text count as markup.
//
// Stateless; any thread.
#include <filesystem>
#include <optional>
#include <string>

namespace ravo::app {

enum class OpenDisposition { open, quickLook, refuse };

namespace AttachmentOpenPolicy {

[[nodiscard]] OpenDisposition openDisposition(const std::filesystem::path& file);
// True when the MIME type is a document kind and none of the unsafe kinds.
[[nodiscard]] bool isOpenableType(const std::optional<std::string>& type);
// True when the file's first kilobyte holds a markup opening, or the file
// cannot be read as UTF-8 text.
[[nodiscard]] bool looksLikeMarkup(const std::filesystem::path& file);

}  // namespace AttachmentOpenPolicy
}  // namespace ravo::app
