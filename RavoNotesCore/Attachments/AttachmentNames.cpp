#include "RavoNotesCore/Attachments/AttachmentNames.h"

#include <unicode/uchar.h>

#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::attachments {

namespace {

constexpr std::size_t kMaxUsableBytes = 200;
constexpr std::size_t kFallbackCharacters = 32;

bool isTrimmed(char32_t c) {
  return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

// Splits a name into its stem and its suffix ("." + extension, or empty).
std::pair<std::string, std::string> stemAndSuffix(std::string_view name) {
  auto extension = AttachmentMarkdown::pathExtension(name);
  if (!extension) return {std::string(name), std::string()};
  std::size_t suffixSize = extension->size() + 1;
  return {std::string(name.substr(0, name.size() - suffixSize)), "." + *extension};
}

}  // namespace

std::string usableName(std::string_view wished) {
  std::u32string scalars;
  for (char32_t c : unicode::scalars(wished)) {
    if (c == U'/' || c == U':') {
      scalars.push_back(U'-');
    } else if (c >= 0x20 && c != 0x7F) {
      scalars.push_back(c);
    }
  }
  std::size_t start = 0;
  while (start < scalars.size() && (scalars[start] == U'.' || scalars[start] == U' ')) ++start;
  std::size_t end = scalars.size();
  while (start < end && isTrimmed(scalars[start])) ++start;
  while (end > start && isTrimmed(scalars[end - 1])) --end;
  std::string name = unicode::fromScalars(std::u32string_view(scalars).substr(start, end - start));
  if (name.empty()) return "file";
  if (name.size() <= kMaxUsableBytes) return name;

  auto [stem, suffix] = stemAndSuffix(name);
  while (!stem.empty()) {
    if (stem.size() + suffix.size() <= kMaxUsableBytes) return stem + suffix;
    // Drop the last user-perceived character, never part of one.
    auto boundaries = unicode::graphemeBoundaries(stem);
    stem.resize(boundaries.size() >= 2 ? boundaries[boundaries.size() - 2] : 0);
  }
  return unicode::prefixGraphemes(name, kFallbackCharacters);
}

std::string freeNameCandidate(std::string_view name, std::int64_t k) {
  if (k <= 1) return std::string(name);
  auto [stem, suffix] = stemAndSuffix(name);
  return stem + " " + std::to_string(k) + suffix;
}

}  // namespace ravo::attachments
