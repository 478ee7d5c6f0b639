// TextBundles and the shared rewriting of attachment link destinations.
#include "RavoNotesCore/Export/NoteExport.h"

#include <algorithm>
#include <ctime>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Attachments/AttachmentStore.h"
#include "RavoNotesCore/Export/ExportError.h"
#include "RavoNotesCore/Export/LinkRewriting.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo::NoteExport {

namespace {

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

std::string iso8601(Date date) {
  std::time_t seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
  std::tm parts{};
  gmtime_r(&seconds, &parts);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return buffer;
}

}  // namespace

std::string percentEncoded(std::string_view text) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (isUnreserved(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  return out;
}

bool isExportableAttachmentName(std::string_view name) {
  if (name.empty() || name.front() == '.') return false;
  try {
    AttachmentFiles::validateFilename(name);
  } catch (const AttachmentFiles::FileError&) {
    return false;
  }
  return true;
}

void sortForRewrite(std::vector<NoteParser::AttachmentOccurrence>& occurrences) {
  std::sort(occurrences.begin(), occurrences.end(), [](const auto& a, const auto& b) {
    if (a.line != b.line) return a.line > b.line;
    return a.range.lowerBound > b.range.lowerBound;
  });
}

std::string rewriteDestinations(
    std::string_view text,
    const std::function<std::optional<std::string>(const NoteParser::AttachmentOccurrence&)>& replacement) {
  auto occurrences = NoteParser::attachmentOccurrences(text);
  if (occurrences.empty()) return std::string(text);
  sortForRewrite(occurrences);
  std::vector<std::u32string> lines;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find('\n', start);
    lines.push_back(unicode::scalars(text.substr(start, end == std::string_view::npos ? end : end - start)));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const auto& occurrence : occurrences) {
    auto wanted = replacement(occurrence);
    if (!wanted || occurrence.line < 0 || static_cast<std::size_t>(occurrence.line) >= lines.size()) continue;
    std::u32string& line = lines[static_cast<std::size_t>(occurrence.line)];
    std::size_t lower = static_cast<std::size_t>(occurrence.range.lowerBound);
    std::size_t upper = static_cast<std::size_t>(occurrence.range.upperBound);
    // The parser's first line leaves out a byte order mark.
    if (occurrence.line == 0 && !line.empty() && line.front() == U'\uFEFF') {
      ++lower;
      ++upper;
    }
    if (lower > upper || upper > line.size()) continue;
    line.replace(lower, upper - lower, unicode::scalars(*wanted));
  }
  std::string out;
  out.reserve(text.size() + 64);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back('\n');
    out += unicode::fromScalars(lines[i]);
  }
  return out;
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) {
    throw std::filesystem::filesystem_error("cannot read attachment", path,
                                            std::error_code(errno ? errno : EIO, std::generic_category()));
  }
  std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) {
    throw std::filesystem::filesystem_error("cannot read attachment", path,
                                            std::error_code(EIO, std::generic_category()));
  }
  return bytes;
}

std::string bundleText(std::string_view text) {
  return rewriteDestinations(text, [](const NoteParser::AttachmentOccurrence& occurrence) {
    return std::optional<std::string>("assets/" + percentEncoded(occurrence.filename));
  });
}

std::string infoJSON(const Note& note) {
  nlohmann::json info = nlohmann::json::object();
  info["creationDate"] = iso8601(note.createdAt);
  info["creatorIdentifier"] = creatorIdentifier;
  info["modificationDate"] = iso8601(note.modifiedAt);
  info["transient"] = false;
  info["type"] = markdownTypeIdentifier;
  info["version"] = 2;
  return info.dump();
}

FileNode textBundle(const Note& note, bool includeAttachments, const AttachmentLocator& attachmentURL) {
  if (note.isLocked) throw StoreError::noteLocked(note.id);
  FileNode assets = FileNode::directory();
  if (includeAttachments) {
    for (const auto& occurrence : NoteParser::attachmentOccurrences(note.text)) {
      const std::string& name = occurrence.filename;
      if (assets.child(name)) continue;
      if (!isExportableAttachmentName(name)) throw ExportError(ExportError::Kind::missingAttachment, name);
      auto location = attachmentURL(name);
      if (!location) throw ExportError(ExportError::Kind::missingAttachment, name);
      assets.add(name, FileNode::file(readWholeFile(*location)));
    }
  }
  FileNode bundle = FileNode::directory();
  bundle.add("text.md", FileNode::file(includeAttachments ? bundleText(note.text) : note.text));
  bundle.add("info.json", FileNode::file(infoJSON(note)));
  if (includeAttachments) bundle.add("assets", std::move(assets));
  return bundle;
}

FileNode textBundle(const Note& note, const AttachmentStore& attachments) {
  return textBundle(note, true, [&](const std::string& filename) { return attachments.url(filename, note.id); });
}

}  // namespace ravo::NoteExport
