// Attachment lines: whatever parses renders back to a line that parses to the
// same parts, and renaming or setting metadata keeps it an attachment line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Support/Unicode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using ravo::AttachmentMarkdown;
  const std::string input(reinterpret_cast<const char*>(data), size);
  (void)AttachmentMarkdown::metadata(input);
  (void)AttachmentMarkdown::rewriting(input, {{0, static_cast<std::int64_t>(size), "a b.pdf"}}, {{"a b.pdf", "c.pdf"}});
  auto parts = AttachmentMarkdown::parse(input);
  if (!parts || !ravo::unicode::isValidUtf8(input)) return 0;
  auto again = AttachmentMarkdown::parse(AttachmentMarkdown::render(*parts));
  if (!again || again->title != parts->title || again->destination != parts->destination) std::abort();
  auto renamed = AttachmentMarkdown::renaming(input, "new name [1].png");
  if (!renamed || !AttachmentMarkdown::parse(*renamed)) std::abort();
  auto set = AttachmentMarkdown::settingMetadata(input, "k/\"", "v\n");
  if (!set || AttachmentMarkdown::metadata(*set).at("k/\"") != "v\n") std::abort();
  return 0;
}
