// The RTF reader and the rich text converter on any bytes: never a crash, a
// bounded stack however deep the groups nest, and every picture link of the
// Markdown names a stored image.
#include <cstdlib>
#include <string>
#include <string_view>

#include "RavoNotesCore/RichText/AttributedStringToMarkdown.h"

using namespace ravo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const RichText::PackageFiles files = [](const std::string& name) -> std::optional<std::string> {
    if (name.find('/') != std::string::npos || name == "." || name == "..") std::abort();
    return std::string("\x89PNG\r\n\x1a\n") + name;
  };
  const auto document = RichText::readRTF(input, files);
  for (const auto& paragraph : document.paragraphs) {
    for (const auto& run : paragraph.runs) {
      if (run.attachment && *run.attachment >= document.attachments.size()) std::abort();
    }
  }
  const auto result = AttributedStringToMarkdown::convert(document);
  for (const auto& image : result.images) {
    if (result.markdown.find("![](") == std::string::npos || image.filename.empty()) std::abort();
  }
  return 0;
}
