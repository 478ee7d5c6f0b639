#include "RavoNotes/EditorHost/AssetSchemeHandler.h"

#include <gio/gio.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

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

// Attachment extensions always sent as plain text: markup and scripts that a
// web view would otherwise run.
constexpr std::array<std::string_view, 10> kPlainTextExtensions{"html", "htm", "xhtml", "xht", "shtml",
                                                                "js",   "mjs", "svgz",  "xml", "xsl"};

std::map<std::string, std::string> pageHeaders() {
  return {
      {"Content-Security-Policy",
       "default-src 'self' quendrel-asset:; style-src 'self' 'unsafe-inline' quendrel-asset:; img-src 'self' "
       "quendrel-asset: data: blob:"},
      {"Access-Control-Allow-Origin", "*"},
      {"Cache-Control", "no-cache"},
  };
}

std::map<std::string, std::string> attachmentHeaders() {
  return {
      {"Content-Security-Policy",
       "default-src 'none'; img-src 'self'; media-src 'self'; style-src 'unsafe-inline'; sandbox"},
      {"X-Content-Type-Options", "nosniff"},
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
UriPtr parse(std::string_view url, GUriFlags flags = G_URI_FLAGS_NONE) {
  std::string text(url);
  return UriPtr(g_uri_parse(text.c_str(), flags, nullptr));
}

// Parsing that keeps escapes, for telling hosts apart: a bad escape in the
// path must not move a request to another host's headers.
constexpr GUriFlags kEncoded =
    static_cast<GUriFlags>(G_URI_FLAGS_ENCODED_PATH | G_URI_FLAGS_ENCODED_QUERY | G_URI_FLAGS_ENCODED_FRAGMENT);

std::string schemeOf(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  return lowered(scheme ? scheme : "");
}

// One percent-encoded path segment decoded; nothing for a bad escape or an
// escaped NUL.
std::optional<std::string> unescaped(const std::string& segment) {
  char* text = g_uri_unescape_segment(segment.data(), segment.data() + segment.size(), nullptr);
  if (!text) return std::nullopt;
  std::string out(text);
  g_free(text);
  return out;
}

std::string extensionOf(std::string_view filename) {
  const std::size_t slash = filename.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? filename : filename.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return "";
  return lowered(name.substr(dot + 1));
}

// "Tue, 02 Jan 2024 03:04:05 GMT", in English whatever the locale.
std::string httpDate(std::filesystem::file_time_type time) {
  const auto system = std::chrono::file_clock::to_sys(time);
  const std::time_t seconds = std::chrono::system_clock::to_time_t(system);
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[parts.tm_wday], parts.tm_mday,
                months[parts.tm_mon], parts.tm_year + 1900, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

// Drawn tag icons, by symbol name, for the life of the process.
struct TagIconCache {
  std::mutex mutex;
  std::unordered_map<std::string, std::string> pngs;
};
TagIconCache& tagIconCache() {
  static TagIconCache cache;
  return cache;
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

AssetSchemeHandler::AssetSchemeHandler(const std::filesystem::path& root, AssetSources sources)
    : sources_(std::move(sources)) {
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
  if (!uri || schemeOf(uri.get()) != scheme || hostOf(uri.get()) != "editor") return std::nullopt;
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
  UriPtr uri = parse(url, kEncoded);
  const std::string host = uri ? hostOf(uri.get()) : "";
  if (host == "attachment") return attachmentResponse(url, method);
  std::map<std::string, std::string> headers = pageHeaders();
  if (uri && schemeOf(uri.get()) == scheme && host == "tagcon") {
    std::optional<std::string> png = tagIconPNG(url);
    if (!png) return notFound(std::move(headers));
    headers["Content-Type"] = "image/png";
    headers["Cache-Control"] = "max-age=31536000, immutable";
    headers["Content-Length"] = std::to_string(png->size());
    AssetResponse answer{200, std::move(headers), std::nullopt};
    if (method != "HEAD") answer.body = std::move(*png);
    return answer;
  }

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

bool AssetSchemeHandler::isNoteId(std::string_view text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

std::optional<AssetSchemeHandler::AttachmentAddress> AssetSchemeHandler::parseAttachmentURL(std::string_view url) {
  UriPtr uri = parse(url, G_URI_FLAGS_ENCODED_PATH);
  if (!uri || schemeOf(uri.get()) != scheme) return std::nullopt;
  const std::string kind = hostOf(uri.get());
  if (kind != "attachment" && kind != "thumbnail") return std::nullopt;
  const std::string path = g_uri_get_path(uri.get());
  std::vector<std::string> pieces;
  std::size_t from = 0;
  while (true) {
    const std::size_t slash = path.find('/', from);
    pieces.push_back(path.substr(from, slash == std::string::npos ? std::string::npos : slash - from));
    if (slash == std::string::npos) break;
    from = slash + 1;
  }
  if (pieces.size() != 3 || !pieces[0].empty()) return std::nullopt;
  std::optional<std::string> noteId = unescaped(pieces[1]);
  std::optional<std::string> filename = unescaped(pieces[2]);
  // Only the library's own ids reach a folder or cache path.
  if (!noteId || !filename || !isNoteId(*noteId)) return std::nullopt;
  return AttachmentAddress{kind, std::move(*noteId), std::move(*filename)};
}

std::string AssetSchemeHandler::attachmentMIMEType(std::string_view filename) {
  const std::string extension = extensionOf(filename);
  if (std::find(kPlainTextExtensions.begin(), kPlainTextExtensions.end(), extension) != kPlainTextExtensions.end()) {
    return "text/plain; charset=utf-8";
  }
  if (std::optional<std::string_view> type = editorMIMEType(extension)) return std::string(*type);
  if (extension.empty()) return "application/octet-stream";
  const std::string probe = "file." + extension;
  char* type = g_content_type_guess(probe.c_str(), nullptr, 0, nullptr);
  std::unique_ptr<char, decltype(&g_free)> owned(type, &g_free);
  if (!type || g_content_type_is_unknown(type)) return "application/octet-stream";
  // Markup, scripts and sources: a web view must never run or style them.
  // Every text kind but plain text, Markdown and CSV counts as source.
  auto is = [&](const char* other) { return g_content_type_is_a(type, other) != FALSE; };
  const bool plainKind = is("text/markdown") || is("text/csv") || g_content_type_equals(type, "text/plain");
  if (is("text/html") || is("image/svg+xml") || is("application/xhtml+xml") || is("application/javascript") ||
      is("application/x-shellscript") || is("application/xml") || (is("text/plain") && !plainKind)) {
    return "text/plain; charset=utf-8";
  }
  char* mime = g_content_type_get_mime_type(type);
  if (!mime) return "application/octet-stream";
  std::string out(mime);
  g_free(mime);
  return out;
}

std::optional<std::filesystem::path> AssetSchemeHandler::attachmentFile(const AttachmentAddress& address) const {
  if (!sources_.attachments) return std::nullopt;
  std::optional<std::filesystem::path> file = sources_.attachments->url(address.filename, address.noteId);
  if (!file && address.kind == "attachment" && sources_.privateAttachment) {
    file = sources_.privateAttachment(address.noteId, address.filename);
  }
  return file;
}

bool AssetSchemeHandler::isLockedAttachment(std::string_view url) const {
  if (!sources_.lockedAttachments) return false;
  std::optional<AttachmentAddress> address = parseAttachmentURL(url);
  return address && address->kind == "attachment" && sources_.lockedAttachments->isLocked(address->noteId);
}

AssetResponse AssetSchemeHandler::attachmentResponse(std::string_view url, std::string_view method) const {
  std::map<std::string, std::string> headers = attachmentHeaders();
  if (isLockedAttachment(url)) {
    // A locked note's files are never read from its folder.
    headers["Cache-Control"] = "no-store";
    return notFound(std::move(headers));
  }
  std::optional<AttachmentAddress> address = parseAttachmentURL(url);
  std::optional<std::filesystem::path> file = address ? attachmentFile(*address) : std::nullopt;
  if (!file) return notFound(std::move(headers));
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(*file, error);
  if (error) return notFound(std::move(headers));
  const std::filesystem::file_time_type modified = std::filesystem::last_write_time(*file, error);
  const bool hasDate = !error;
  std::optional<std::string> bytes;
  if (method != "HEAD") {
    bytes = readWhole(*file);
    if (!bytes) return notFound(std::move(headers));
  }
  headers["Content-Type"] = attachmentMIMEType(file->filename().string());
  headers["Content-Length"] = std::to_string(bytes ? bytes->size() : size);
  if (hasDate) headers["Last-Modified"] = httpDate(modified);
  return AssetResponse{200, std::move(headers), std::move(bytes)};
}

std::optional<std::string> AssetSchemeHandler::tagIconPNG(std::string_view url) const {
  UriPtr uri = parse(url, G_URI_FLAGS_ENCODED_PATH);
  if (!uri) return std::nullopt;
  const std::string_view path = g_uri_get_path(uri.get());
  if (path.size() < 8 || !path.starts_with("/v2/") || !path.ends_with(".png")) return std::nullopt;
  const std::string name(path.substr(4, path.size() - 8));
  // Lower-case letters and digits in dot-separated groups.
  bool groupStart = true;
  for (const char c : name) {
    if (c == '.') {
      if (groupStart) return std::nullopt;
      groupStart = true;
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      groupStart = false;
    } else {
      return std::nullopt;
    }
  }
  if (groupStart) return std::nullopt;
  TagIconCache& cache = tagIconCache();
  {
    std::lock_guard lock(cache.mutex);
    if (auto found = cache.pngs.find(name); found != cache.pngs.end()) return found->second;
  }
  if (!sources_.renderSymbol) return std::nullopt;
  std::optional<std::string> png = sources_.renderSymbol(name);
  if (png) {
    std::lock_guard lock(cache.mutex);
    cache.pngs.emplace(name, *png);
  }
  return png;
}

void AssetSchemeHandler::start(const std::string& url, const std::string& method,
                               std::function<void(AssetResponse)> deliver) const {
  UriPtr uri = parse(url, kEncoded);
  const std::string host = uri ? hostOf(uri.get()) : "";
  if (host == "thumbnail") return thumbnailResponse(url, std::move(deliver));
  if (host == "attachment" && isLockedAttachment(url)) {
    return lockedAttachmentResponse(*parseAttachmentURL(url), method, std::move(deliver));
  }
  deliver(response(url, method));
}

namespace {

AssetResponse pngAnswer(std::map<std::string, std::string> headers, std::optional<std::string> png) {
  if (!png) return notFound(std::move(headers));
  headers["Content-Type"] = "image/png";
  headers["Content-Length"] = std::to_string(png->size());
  return AssetResponse{200, std::move(headers), std::move(png)};
}

}  // namespace

void AssetSchemeHandler::thumbnailResponse(const std::string& url, std::function<void(AssetResponse)> deliver) const {
  std::map<std::string, std::string> headers = attachmentHeaders();
  UriPtr uri = parse(url, G_URI_FLAGS_ENCODED_QUERY);
  const char* query = uri ? g_uri_get_query(uri.get()) : nullptr;
  const bool icon = query && std::string_view(query) == "icon";
  std::optional<AttachmentAddress> address = parseAttachmentURL(url);
  if (address && sources_.lockedAttachments && sources_.lockedAttachments->isLocked(address->noteId)) {
    headers["Cache-Control"] = "no-store";
    sources_.lockedAttachments->thumbnail(
        address->noteId, address->filename, icon,
        [headers, deliver = std::move(deliver)](std::optional<std::string> png) mutable {
          deliver(pngAnswer(std::move(headers), std::move(png)));
        });
    return;
  }
  std::optional<std::filesystem::path> file = address ? attachmentFile(*address) : std::nullopt;
  if (!sources_.thumbnails || !file) return deliver(notFound(std::move(headers)));
  sources_.thumbnails->png(*file, address->noteId, icon,
                           [headers, deliver = std::move(deliver)](std::optional<std::string> png) mutable {
                             deliver(pngAnswer(std::move(headers), std::move(png)));
                           });
}

void AssetSchemeHandler::lockedAttachmentResponse(const AttachmentAddress& address, const std::string& method,
                                                  std::function<void(AssetResponse)> deliver) const {
  std::map<std::string, std::string> headers = attachmentHeaders();
  headers["Cache-Control"] = "no-store";
  const std::string type = attachmentMIMEType(address.filename);
  sources_.lockedAttachments->data(
      address.noteId, address.filename,
      [headers, type, head = method == "HEAD", deliver = std::move(deliver)](std::optional<std::string> bytes) mutable {
        if (!bytes) return deliver(notFound(std::move(headers)));
        headers["Content-Type"] = type;
        headers["Content-Length"] = std::to_string(bytes->size());
        AssetResponse answer{200, std::move(headers), std::nullopt};
        if (!head) answer.body = std::move(*bytes);
        deliver(std::move(answer));
      });
}

}  // namespace ravo::app
