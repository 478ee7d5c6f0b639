#pragma once
// The "quendrel-asset" URL scheme through which the editor page gets its
// files. Host "editor" serves the page folder; every other host answers 404
// until its store is wired in. Answers are shaped like HTTP/1.1 responses and
// carry the page headers, whose Content-Security-Policy allows scripts and
// styles from the scheme only (no inline script, no eval, no remote load).
//
// Containment: a path from the page is decoded, joined to the folder and
// resolved (dot segments and symbolic links); anything that does not end
// strictly inside the folder, and any folder, is not found.
//
// The handler keeps no state beyond its resolved root; `response` may be
// called from any thread.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace ravo::app {

struct AssetResponse {
  int status = 404;
  std::map<std::string, std::string> headers;
  std::optional<std::string> body;
};

class AssetSchemeHandler {
 public:
  static constexpr std::string_view scheme = "quendrel-asset";
  static constexpr std::string_view editorPageURL = "quendrel-asset://editor/index.html";

  // `root` is the page folder; it is resolved once, here. A root that does
  // not exist serves nothing.
  explicit AssetSchemeHandler(const std::filesystem::path& root);

  // The answer to one request. `method` "HEAD" gets the headers without the
  // body; every other method is answered like "GET".
  [[nodiscard]] AssetResponse response(std::string_view url, std::string_view method) const;

  // The page folder's MIME type for a lower-cased extension, if it has one.
  [[nodiscard]] static std::optional<std::string_view> editorMIMEType(std::string_view extension);

 private:
  [[nodiscard]] std::optional<std::filesystem::path> editorFile(std::string_view url) const;

  std::filesystem::path root_;  // resolved; empty when the folder is missing
};

}  // namespace ravo::app
