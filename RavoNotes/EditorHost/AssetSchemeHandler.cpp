#include "RavoNotes/EditorHost/AssetSchemeHandler.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>

namespace ravo::app {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kEditorMIMETypes{{
    {"html", "text/html; charset=utf-8"},
    {"js", "text/javascript; charset=utf-8"},
    {"mjs", "text/javascript; charset=utf-8"},
    {"css", "text/css; charset=utf-8"},
    {"json", "application/json; charset=utf-8"},
    {"map", "application/json; charset=utf-8"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"ttf", "font/ttf"},
    {"otf", "font/otf"},
    {"wasm", "application/wasm"},
    {"txt", "text/plain; charset=utf-8"},
}};

std::map<std::string, std::string> pageHeaders() {
  return {
      {"Content-Security-Policy",
       "default-src 'self' quendrel-asset:; style-src 'self' 'unsafe-inline' quendrel-asset:; img-src 'self' "
       "quendrel-asset: data: blob:"},
      {"Access-Control-Allow-Origin", "*"},
      {"Cache-Control", "no-cache"},
  };
}

AssetResponse notFound(std::map<std::string, std::string> headers) {
  headers["Content-Type"] = "text/plain; charset=utf-8";
  headers["Content-Length"] = "0";
  return AssetResponse{404, std::move(headers), std::nullopt};
}

std::string lowered(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

// The URL split by GLib with its path percent-decoded; nothing for text that
// is no URL or holds a bad escape.
UriPtr parse(std::string_view url) {
  std::string text(url);
  return UriPtr(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
}

std::string hostOf(GUri* uri) {
  const char* host = g_uri_get_host(uri);
  return lowered(host ? host : "");
}

std::optional<std::string> readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(out).str();
}

}  // namespace

AssetSchemeHandler::AssetSchemeHandler(const std::filesystem::path& root) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::canonical(root, error);
  if (!error && std::filesystem::is_directory(resolved, error)) root_ = std::move(resolved);
}

std::optional<std::string_view> AssetSchemeHandler::editorMIMEType(std::string_view extension) {
  for (const auto& [key, type] : kEditorMIMETypes) {
    if (key == extension) return type;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> AssetSchemeHandler::editorFile(std::string_view url) const {
  if (root_.empty()) return std::nullopt;
  UriPtr uri = parse(url);
  if (!uri || lowered(g_uri_get_scheme(uri.get())) != scheme || hostOf(uri.get()) != "editor") return std::nullopt;
  std::string path = g_uri_get_path(uri.get());
  if (path.empty() || path == "/") {
    path = "index.html";
  } else {
    path.erase(0, path.find_first_not_of('/') == std::string::npos ? path.size() : path.find_first_not_of('/'));
  }
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;

  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(root_ / path, error);
  if (error) return std::nullopt;
  const std::string prefix = root_.string() + "/";
  const std::string candidate = resolved.string();
  if (candidate.size() <= prefix.size() || candidate.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  if (!std::filesystem::is_regular_file(resolved, error)) return std::nullopt;
  return resolved;
}

AssetResponse AssetSchemeHandler::response(std::string_view url, std::string_view method) const {
  std::map<std::string, std::string> headers = pageHeaders();
  std::optional<std::filesystem::path> file = editorFile(url);
  if (!file) return notFound(std::move(headers));
  std::optional<std::string> bytes = readWhole(*file);
  if (!bytes) return notFound(std::move(headers));

  std::string extension = lowered(file->extension().string());
  if (!extension.empty()) extension.erase(0, 1);
  headers["Content-Type"] = std::string(editorMIMEType(extension).value_or("application/octet-stream"));
  headers["Content-Length"] = std::to_string(bytes->size());
  AssetResponse answer{200, std::move(headers), std::nullopt};
  if (method != "HEAD") answer.body = std::move(*bytes);
  return answer;
}

}  // namespace ravo::app
