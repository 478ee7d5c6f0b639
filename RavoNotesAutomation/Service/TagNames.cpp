#include "RavoNotesAutomation/Service/TagNames.h"

#include <array>

#include "RavoNotesAutomation/Common/AutomationError.h"
#include "RavoNotesAutomation/Service/InputLimits.h"
#include "RavoNotesAutomation/Service/TagNaming.h"
#include "RavoNotesCore/Store/NoteTextEdits.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {
namespace {

constexpr std::array<std::string_view, 3> reservedKeys = {"idea", "log", "ref"};

std::string withoutOuterHashes(std::string_view text) {
  std::string trimmed = unicode::trimmed(text);
  std::string_view view(trimmed);
  while (!view.empty() && view.front() == '#') view.remove_prefix(1);
  while (!view.empty() && view.back() == '#') view.remove_suffix(1);
  return unicode::trimmed(view);
}

}  // namespace

std::string validatedTagName(std::string_view name) {
  const std::string bare = withoutOuterHashes(name);
  if (bare.empty()) throw AutomationError(ErrorCode::usage, "A tag name must not be empty");
  auto token = NoteTextEdits::validTagToken(bare);
  if (!token) throw AutomationError(ErrorCode::usage, "Invalid tag name: " + InputLimits::echoed(name));
  return token->name;
}

std::vector<std::string> parseTagList(const std::optional<std::string>& text) {
  std::vector<std::string> tags;
  if (!text) return tags;
  std::size_t start = 0;
  while (start <= text->size()) {
    std::size_t comma = text->find(',', start);
    if (comma == std::string::npos) comma = text->size();
    const std::string entry = unicode::trimmed(std::string_view(*text).substr(start, comma - start));
    start = comma + 1;
    if (withoutOuterHashes(entry).empty()) continue;
    tags.push_back(validatedTagName(entry));
  }
  return tags;
}

std::pair<std::string, std::string> validateTagRename(std::string_view source, std::string_view target) {
  std::string sourcePath = validatedTagName(source);
  std::string targetPath = validatedTagName(target);
  const std::string sourceKey = service_detail::tagKey(sourcePath);
  const std::string targetKey = service_detail::tagKey(targetPath);
  for (std::string_view reserved : reservedKeys) {
    if (targetKey == reserved) {
      throw AutomationError(ErrorCode::usage, service_detail::tokenOrFallback(targetPath) + " is a reserved tag name");
    }
  }
  if (targetKey.starts_with(sourceKey + "/")) {
    throw AutomationError(ErrorCode::usage,
                          "A tag cannot be renamed into its own subtree: " + sourcePath + " -> " + targetPath);
  }
  return {std::move(sourcePath), std::move(targetPath)};
}

}  // namespace ravo
