#include "RavoNotes/Shell/WhatsNew.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "RavoNotes/Shell/UserDefaults.h"
#include "RavoNotesCore/Support/FileSystem.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::app {
namespace {

bool isLineBreak(char32_t c) {
  return c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Spaces, tabs and the other space separators; not line breaks.
bool isBlank(char32_t c) {
  return c == U'\t' || u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::u32string trimmed(std::u32string_view text) {
  std::size_t start = 0, end = text.size();
  while (start < end && isBlank(text[start])) ++start;
  while (end > start && isBlank(text[end - 1])) --end;
  return std::u32string(text.substr(start, end - start));
}

std::vector<std::u32string> lines(std::u32string_view text) {
  std::vector<std::u32string> out;
  std::u32string line;
  for (char32_t c : text) {
    if (isLineBreak(c)) {
      if (!line.empty()) out.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) out.push_back(std::move(line));
  return out;
}

}  // namespace

std::optional<ReleaseNotes> ReleaseNotes::load(const std::string& version, const std::filesystem::path& resources) {
  if (version.empty() || version.find('/') != std::string::npos || version == "." || version == "..") {
    return std::nullopt;
  }
  std::string text;
  try {
    text = fs::readFile(resources / "release-notes" / (version + ".md"));
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!unicode::isValidUtf8(text)) return std::nullopt;
  return parse(version, text);
}

std::optional<ReleaseNotes> ReleaseNotes::parse(const std::string& version, std::string_view markdown) {
  ReleaseNotes notes{version, {}};
  for (const std::u32string& line : lines(unicode::scalars(markdown))) {
    if (line.starts_with(U"## ")) {
      std::u32string heading = trimmed(std::u32string_view(line).substr(3));
      if (!heading.empty()) notes.sections.push_back({unicode::fromScalars(heading), {}});
    } else if (line.starts_with(U"- ")) {
      std::u32string bullet = trimmed(std::u32string_view(line).substr(2));
      if (bullet.empty()) continue;
      if (notes.sections.empty()) notes.sections.push_back({std::nullopt, {}});
      notes.sections.back().bullets.push_back(unicode::fromScalars(bullet));
    }
  }
  std::erase_if(notes.sections, [](const Section& section) { return section.bullets.empty(); });
  if (notes.sections.empty()) return std::nullopt;
  return notes;
}

std::optional<std::vector<int>> WhatsNew::versionComponents(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::vector<int> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text->find('.', start);
    const std::string part = text->substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    if (part.empty() || part.size() > 6 ||
        !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    parts.push_back(std::stoi(part));
    if (parts.size() > 4) return std::nullopt;
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

bool WhatsNew::isOlder(const std::vector<int>& a, const std::vector<int>& than) {
  for (std::size_t i = 0; i < 4; ++i) {
    const int left = i < a.size() ? a[i] : 0;
    const int right = i < than.size() ? than[i] : 0;
    if (left != right) return left < right;
  }
  return false;
}

WhatsNew::WhatsNew(std::string version, std::optional<ReleaseNotes> notes, bool isNewLibrary, UserDefaults& defaults)
    : version_(std::move(version)), notes_(std::move(notes)), defaults_(defaults) {
  const auto running = versionComponents(version_);
  if (!running) return;
  if (const auto stored = versionComponents(defaults_.string(lastLaunchedVersionKey))) {
    if (!isOlder(*stored, *running)) return;  // the same version, or a downgrade
    if (notes_) {
      isDue_ = true;  // the version is stored when the notes are shown
      return;
    }
    defaults_.setString(lastLaunchedVersionKey, version_);
    return;
  }
  if (notes_ && !isNewLibrary) {
    isDue_ = true;
    return;
  }
  defaults_.setString(lastLaunchedVersionKey, version_);
}

std::optional<ReleaseNotes> WhatsNew::consumeDue() {
  if (!isDue_) return std::nullopt;
  isDue_ = false;
  defaults_.setString(lastLaunchedVersionKey, version_);
  return notes_;
}

}  // namespace ravo::app
