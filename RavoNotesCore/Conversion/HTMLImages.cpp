// Pictures of converted HTML: embedded "data:" pictures become attachments
// within the conversion's limits, web pictures stay references, relative
// ones are kept or resolved against the base address, and the rest is
// counted and dropped.
#include <array>

#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Conversion/internal/Renderer.h"
#include "RavoNotesCore/Conversion/internal/URLResolution.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Support/Base64.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/LinkDestination.h"

namespace ravo::HTMLToMarkdown {

namespace {

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool isRelativeSource(std::string_view source) {
  return LinkDestination::isRelativeReference(source) && !source.starts_with("//");
}

}  // namespace

std::string imageExtension(std::string_view mimeType) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> known{{
      {"image/png", "png"},
      {"image/jpeg", "jpg"},
      {"image/jpg", "jpg"},
      {"image/pjpeg", "jpg"},
      {"image/gif", "gif"},
      {"image/heic", "heic"},
      {"image/heif", "heif"},
      {"image/tiff", "tiff"},
      {"image/webp", "webp"},
      {"image/bmp", "bmp"},
      {"image/svg+xml", "svg"},
  }};
  for (const auto& [type, extension] : known) {
    if (mimeType == type) return std::string(extension);
  }
  if (mimeType.starts_with("image/")) {
    std::string_view rest = mimeType.substr(6);
    bool alphanumeric = true;
    for (char c : rest) {
      if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) alphanumeric = false;
    }
    if (alphanumeric) return std::string(rest);
  }
  return "png";
}

std::optional<std::string> fileName(std::string_view source) {
  std::string trimmed = unicode::trimmed(source);
  if (!isRelativeSource(trimmed)) return std::nullopt;
  std::string_view path = trimmed;
  path = path.substr(0, path.find_first_of("#?"));
  std::string decoded = LinkDestination::removingPercentEncoding(path).value_or(std::string(path));
  std::string_view rest = decoded;
  std::string last;
  while (!rest.empty()) {
    std::size_t slash = rest.find('/');
    std::string_view piece = rest.substr(0, slash);
    if (!piece.empty()) last = std::string(piece);
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  if (last.empty()) return std::nullopt;
  return last;
}

namespace internal {

std::string Renderer::storeImage(std::string bytes, std::string_view extension) {
  std::string digest = crypto::sha256Hex(bytes);
  if (auto found = nameByDigest.find(digest); found != nameByDigest.end()) return found->second;
  std::string name = "image." + std::string(extension);
  for (int counter = 2; usedKeys.contains(AttachmentMarkdown::filenameKey(name)); ++counter) {
    name = "image " + std::to_string(counter) + "." + std::string(extension);
  }
  usedKeys.insert(AttachmentMarkdown::filenameKey(name));
  nameByDigest.emplace(std::move(digest), name);
  images.push_back(ImportedAttachment{name, std::move(bytes), std::nullopt});
  return name;
}

std::string Renderer::renderImage(const HTMLElement& element) {
  const std::string* src = element.attribute("src");
  std::string source = unicode::trimmed(src ? *src : std::string());
  std::string lowered = lowerAscii(source);

  if (lowered.starts_with("data:")) {
    std::size_t comma = source.find(',');
    std::size_t semicolon = source.find(';');
    if (comma == std::string::npos || semicolon == std::string::npos || semicolon > comma ||
        lowered.substr(semicolon, comma - semicolon).find("base64") == std::string::npos) {
      ++undecodableImages;
      return {};
    }
    std::string_view payload = std::string_view(source).substr(comma + 1);
    if (imageLimits) {
      std::int64_t estimate = static_cast<std::int64_t>(payload.size() / 4 * 3 + 3);
      if (estimate > imageLimits->each || decodedBytes + estimate > imageLimits->total) {
        ++oversizedImages;
        return {};
      }
    }
    std::optional<std::string> bytes = base64::decodeLenient(payload);
    if (!bytes || bytes->empty()) {
      ++undecodableImages;
      return {};
    }
    decodedBytes += static_cast<std::int64_t>(bytes->size());
    std::string extension = imageExtension(lowered.substr(5, semicolon - 5));
    std::string name = storeImage(std::move(*bytes), extension);
    return "![](" + AttachmentMarkdown::percentEncodedUnreserved(name).value_or(name) + ")";
  }

  if (lowered.starts_with("http://") || lowered.starts_with("https://")) {
    return "![](" + replacedAll(source, " ", "%20") + ")";
  }

  if (keepsRelativeImages && isRelativeSource(source)) {
    if (auto name = fileName(source)) {
      auto extension = AttachmentMarkdown::pathExtension(*name);
      if (extension && AttachmentMarkdown::imageExtensions().contains(unicode::lowercased(*extension))) {
        const std::string* alt = element.attribute("alt");
        std::string text = tidySpaces(replacedAll(alt ? *alt : std::string(), "\n", " "));
        text = replacedAll(replacedAll(replacedAll(text, "\\", "\\\\"), "[", "\\["), "]", "\\]");
        std::string written = replacedAll(replacedAll(replacedAll(source, " ", "%20"), "(", "%28"), ")", "%29");
        return "![" + text + "](" + written + ")";
      }
    }
  }

  if (baseURL && !source.empty()) {
    if (auto resolved = resolveURL(replacedAll(source, " ", "%20"), *baseURL)) {
      if ((resolved->scheme == "http" || resolved->scheme == "https") && !resolved->host().empty()) {
        return "![](" + resolved->text() + ")";
      }
    }
  }
  ++unsupportedImages;
  return {};
}

}  // namespace internal

}  // namespace ravo::HTMLToMarkdown
