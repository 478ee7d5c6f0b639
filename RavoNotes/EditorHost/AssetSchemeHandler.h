#pragma once
// The "quendrel-asset" URL scheme through which the editor and export pages
// get their files. The host part names what is served:
//   editor      the page folder ("/" and "" give index.html);
//   attachment  /<note id>/<file name>: a note's attachment file, or for a
//               locked note that is open, its bytes from memory;
//   thumbnail   the same path: a PNG preview of the attachment, or its icon
//               when the query is exactly "icon";
//   tagcon      /v2/<symbol>.png: a tag icon drawn 96x96 in black;
// and every other host answers 404. Answers are shaped like HTTP/1.1
// responses. Page files carry a policy allowing scripts and styles from the
// scheme only; attachments carry a sandboxing policy and "nosniff", and
// anything that could run script (HTML, SVG aside, scripts and sources) is
// sent as plain text.
//
// Containment: a page path is decoded, joined to the folder and resolved (dot
// segments and symbolic links); anything that does not end strictly inside
// the folder, and any folder, is not found. An attachment path must be
// exactly two segments; the note id must have the library's id form (a
// lower-case 8-4-4-4-12 hexadecimal UUID) before it reaches a folder or a
// cache path, and the attachment store checks the file name and that the
// note exists and is not locked. Bytes of a locked note are never read from
// its folder, and answers built from them carry "no-store".
//
// `response` answers what can be answered at once and may be called from any
// thread. `start` is the main-thread entry: it answers locked attachments
// and thumbnails through their providers, possibly later.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Attachments/AttachmentStore.h"

namespace ravo::app {

struct AssetResponse {
  int status = 404;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;
};

// Completion of an asynchronous lookup: the bytes, or nothing.
using BytesCompletion = std::function<void(std::optional<std::string>)>;

// The open locked notes' attachments, held decrypted in memory. Main thread.
class LockedAttachmentProvider {
 public:
  virtual ~LockedAttachmentProvider() = default;
  // True when the note exists and is locked.
  [[nodiscard]] virtual bool isLocked(const std::string& noteId) const = 0;
  // The decrypted bytes of one attachment, or nothing; `done` runs once, on
  // the main thread, possibly before this returns.
  virtual void data(const std::string& noteId, const std::string& filename, BytesCompletion done) = 0;
  // PNG bytes of the attachment's icon or preview, or nothing.
  virtual void thumbnail(const std::string& noteId, const std::string& filename, bool icon, BytesCompletion done) = 0;
};

// Thumbnails of unlocked notes' attachment files. Main thread.
class ThumbnailProvider {
 public:
  virtual ~ThumbnailProvider() = default;
  // PNG bytes of the icon or preview of `file` (an attachment of `noteId`),
  // or nothing; `done` runs once, on the main thread.
  virtual void png(const std::filesystem::path& file, const std::string& noteId, bool icon, BytesCompletion done) = 0;
};

// What the scheme serves beyond the page folder; each part may be absent.
struct AssetSources {
  std::optional<AttachmentStore> attachments;
  std::shared_ptr<ThumbnailProvider> thumbnails;
  std::shared_ptr<LockedAttachmentProvider> lockedAttachments;
  // A fallback for host "attachment" when the store has no such file.
  std::function<std::optional<std::filesystem::path>(const std::string& noteId, const std::string& filename)>
      privateAttachment;
  // Draws a tag icon symbol as a 96x96 PNG, or nothing for an unknown name.
  std::function<std::optional<std::string>(const std::string& symbol)> renderSymbol;
};

class AssetSchemeHandler {
 public:
  static constexpr std::string_view scheme = "quendrel-asset";
  static constexpr std::string_view editorPageURL = "quendrel-asset://editor/index.html";
  static constexpr std::string_view exportPageURL = "quendrel-asset://editor/export.html";

  // `root` is the page folder; it is resolved once, here. A root that does
  // not exist serves nothing.
  explicit AssetSchemeHandler(const std::filesystem::path& root, AssetSources sources = {});

  // The answer that needs no provider. `method` "HEAD" gets the headers
  // without the body; every other method is answered like "GET". A locked
  // note's attachment is refused here (404, "no-store").
  [[nodiscard]] AssetResponse response(std::string_view url, std::string_view method) const;

  // Answers one request, at once or later on the main thread; `deliver` runs
  // exactly once. Thumbnails and locked notes' attachments go through their
  // providers; thumbnails get their body for "HEAD" too.
  void start(const std::string& url, const std::string& method, std::function<void(AssetResponse)> deliver) const;

  // The page folder's MIME type for a lower-cased extension, if it has one.
  [[nodiscard]] static std::optional<std::string_view> editorMIMEType(std::string_view extension);
  // The type an attachment file is sent as, from its name's extension.
  [[nodiscard]] static std::string attachmentMIMEType(std::string_view filename);
  // True for the library's note id form.
  [[nodiscard]] static bool isNoteId(std::string_view text);

  // (kind "attachment" or "thumbnail", note id, file name) of a URL.
  struct AttachmentAddress {
    std::string kind;
    std::string noteId;
    std::string filename;
  };
  [[nodiscard]] static std::optional<AttachmentAddress> parseAttachmentURL(std::string_view url);

 private:
  [[nodiscard]] std::optional<std::filesystem::path> editorFile(std::string_view url) const;
  [[nodiscard]] AssetResponse attachmentResponse(std::string_view url, std::string_view method) const;
  [[nodiscard]] std::optional<std::filesystem::path> attachmentFile(const AttachmentAddress& address) const;
  [[nodiscard]] std::optional<std::string> tagIconPNG(std::string_view url) const;
  [[nodiscard]] bool isLockedAttachment(std::string_view url) const;
  void thumbnailResponse(const std::string& url, std::function<void(AssetResponse)> deliver) const;
  void lockedAttachmentResponse(const AttachmentAddress& address, const std::string& method,
                                std::function<void(AssetResponse)> deliver) const;

  std::filesystem::path root_;  // resolved; empty when the folder is missing
  AssetSources sources_;
};

}  // namespace ravo::app
