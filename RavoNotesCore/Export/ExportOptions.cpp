#include "RavoNotesCore/Export/ExportOptions.h"

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::ExportImageType {

std::optional<std::string> mimeType(std::string_view filename) {
  auto dot = filename.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  std::string extension = unicode::lowercased(filename.substr(dot + 1));
  if (extension == "png") return "image/png";
  if (extension == "jpg" || extension == "jpeg" || extension == "jpe") return "image/jpeg";
  if (extension == "gif") return "image/gif";
  if (extension == "webp") return "image/webp";
  if (extension == "svg") return "image/svg+xml";
  return std::nullopt;
}

}  // namespace ravo::ExportImageType
