#include "RavoNotes/EditorHost/AttachmentOpenPolicy.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

namespace ravo::app::AttachmentOpenPolicy {

namespace {

// Documents. Text counts only as plain text, Markdown and CSV: every source
// and script kind in the MIME database is a kind of text/plain too.
constexpr std::array<const char*, 29> kOpenable{
    "image/*",
    "application/pdf",
    "audio/*",
    "video/*",
    "text/plain",
    "text/markdown",
    "text/csv",
    "text/rtf",
    "application/rtf",
    "application/vnd.oasis.opendocument.spreadsheet",
    "application/vnd.oasis.opendocument.presentation",
    "application/vnd.oasis.opendocument.text",
    "application/epub+zip",
    "application/zip",
    "application/msword",
    "application/vnd.ms-excel",
    "application/vnd.ms-powerpoint",
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
    "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
    "application/vnd.openxmlformats-officedocument.presentationml.presentation",
    "application/vnd.apple.pages",
    "application/vnd.apple.numbers",
    "application/vnd.apple.keynote",
    "application/x-iwork-pages-sffpages",
    "application/x-iwork-numbers-sffnumbers",
    "application/x-iwork-keynote-sffkey",
    "image/vnd.djvu",
    "application/vnd.ms-word",
    "application/x-mobipocket-ebook",
};

// Kinds that run, point elsewhere or render markup.
constexpr std::array<const char*, 22> kUnsafe{
    "text/html",
    "application/xhtml+xml",
    "application/xml",
    "text/xml",
    "image/svg+xml",
    "application/x-shellscript",
    "application/javascript",
    "application/x-executable",
    "application/x-sharedlib",
    "application/x-desktop",
    "application/x-java-archive",
    "application/vnd.appimage",
    "application/x-ms-dos-executable",
    "application/x-msdownload",
    "application/x-msi",
    "application/x-mimearchive",
    "application/x-webarchive",
    "application/x-perl",
    "application/x-php",
    "application/x-ruby",
    "inode/symlink",
    "inode/directory",
};

constexpr std::array<const char*, 7> kMarkup{
    "text/html",     "application/xhtml+xml",     "application/xml",          "text/xml",
    "image/svg+xml", "application/x-mimearchive", "application/x-webarchive",
};

constexpr std::array<std::string_view, 9> kMarkupExtensions{"mht",  "mhtml", "rss", "atom", "xsl",
                                                            "xslt", "xhtml", "xht", "svgz"};

bool conformsTo(const std::string& type, const char* other) {
  std::string_view pattern(other);
  if (pattern.ends_with("/*")) return type.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
  return g_content_type_is_a(type.c_str(), other) != FALSE;
}

template <std::size_t N>
bool conformsToAny(const std::string& type, const std::array<const char*, N>& list) {
  for (const char* entry : list) {
    if (conformsTo(type, entry)) return true;
  }
  return false;
}

// Sources are text/x-* kinds (C, Python, ...): never openable.
bool isSource(const std::string& type) {
  return type.rfind("text/x-", 0) == 0 && !g_content_type_equals(type.c_str(), "text/x-markdown");
}

bool isText(const std::string& type) {
  return g_content_type_is_a(type.c_str(), "text/plain") != FALSE;
}

std::optional<std::string> owned(char* type) {
  if (!type) return std::nullopt;
  std::string out(type);
  g_free(type);
  if (g_content_type_is_unknown(out.c_str())) return std::nullopt;
  return out;
}

std::optional<std::string> firstBytes(const std::filesystem::path& file, std::size_t limit) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data(limit, '\0');
  in.read(data.data(), static_cast<std::streamsize>(limit));
  if (in.bad()) return std::nullopt;
  data.resize(static_cast<std::size_t>(in.gcount()));
  return data;
}

const icu::RegexPattern* markupOpening() {
  static const std::unique_ptr<icu::RegexPattern> pattern = [] {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString(u"<(!doctype|\\?xml|/?[a-z][a-z0-9-]*[\\s/>])"),
                                   UREGEX_CASE_INSENSITIVE, parseError, status));
    return U_SUCCESS(status) ? std::move(compiled) : nullptr;
  }();
  return pattern.get();
}

}  // namespace

bool isOpenableType(const std::optional<std::string>& type) {
  if (!type) return false;
  if (!conformsToAny(*type, kOpenable)) return false;
  return !conformsToAny(*type, kUnsafe) && !isSource(*type);
}

bool looksLikeMarkup(const std::filesystem::path& file) {
  std::optional<std::string> data = firstBytes(file, 1024);
  if (!data) return true;
  std::string_view bytes(*data);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (bytes.find('\0') != std::string_view::npos || bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
    return true;
  }
  const icu::RegexPattern* pattern = markupOpening();
  if (!pattern) return true;
  // Invalid sequences (a character cut at the end among them) become U+FFFD.
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(icu::StringPiece(bytes.data(), bytes.size()));
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
  if (U_FAILURE(status)) return true;
  const bool found = matcher->find(status);
  return U_FAILURE(status) || found;
}

OpenDisposition openDisposition(const std::filesystem::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return OpenDisposition::refuse;
  if (::access(file.c_str(), X_OK) == 0) return OpenDisposition::refuse;

  std::string extension = file.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  const std::string name = file.filename().string();
  std::optional<std::string> byName = owned(g_content_type_guess(name.c_str(), nullptr, 0, nullptr));
  std::optional<std::string> byContent;
  if (std::optional<std::string> head = firstBytes(file, 4096); head && head->empty()) {
    byContent = byName;  // an empty file is what its name says
  } else if (head) {
    byContent =
        owned(g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(head->data()), head->size(), nullptr));
    // Bytes alone say little about plain text; the name decides its kind.
    if (byContent && byName && g_content_type_equals(byContent->c_str(), "text/plain")) byContent = byName;
  }
  std::vector<std::string> candidates;
  if (byName) candidates.push_back(*byName);
  if (byContent) candidates.push_back(*byContent);
  auto firstText = [&]() -> std::optional<std::string> {
    for (const std::string& type : candidates) {
      if (isText(type)) return type;
    }
    return std::nullopt;
  };

  if (byName && byContent && isOpenableType(byName) && isOpenableType(byContent)) {
    if (!firstText() || !looksLikeMarkup(file)) return OpenDisposition::open;
  }
  for (std::string_view markup : kMarkupExtensions) {
    if (extension == markup) return OpenDisposition::quickLook;
  }
  for (const std::string& type : candidates) {
    if (conformsToAny(type, kMarkup)) return OpenDisposition::quickLook;
  }
  if (firstText()) return looksLikeMarkup(file) ? OpenDisposition::quickLook : OpenDisposition::refuse;
  return OpenDisposition::refuse;
}

}  // namespace ravo::app::AttachmentOpenPolicy
