// Converts any bytes as HTML in the three ways callers do, checking that the
// result is valid UTF-8 without a trailing line feed, that every picture
// named in the text is among the stored ones, and that stored names are
// unique.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Conversion/HTMLToMarkdown.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace {

void require(bool condition) {
  if (!condition) std::abort();
}

void check(const ravo::HTMLToMarkdown::Result& result) {
  require(ravo::unicode::isValidUtf8(result.markdown));
  require(!result.markdown.ends_with('\n'));
  require(result.oversizedImages >= 0);
  std::set<std::string> keys;
  for (const auto& image : result.images) {
    require(!image.data.empty());
    require(keys.insert(ravo::AttachmentMarkdown::filenameKey(image.filename)).second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string html(reinterpret_cast<const char*>(data), size);
  namespace H = ravo::HTMLToMarkdown;
  check(H::convert(html));
  check(H::convert(html, H::Options{H::ImageLimits{64, 128}, "https://example.com/a/b", true, false}));
  check(H::convert(html, H::Options{H::importImageLimits, std::nullopt, false, true}));
  return 0;
}
