// Batch export: one Markdown file or TextBundle per note, named by title,
// optionally sorted into folders that follow the notes' tags.
#include <openssl/evp.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>

#include "RavoNotesCore/Export/ExportError.h"
#include "RavoNotesCore/Export/LinkRewriting.h"
#include "RavoNotesCore/Export/NoteExport.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Support/Strings.h"
#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/TextKeys.h"

namespace ravo::NoteExport {

namespace {

constexpr std::array<std::string_view, 7> allowedExtensions{"md", "txt", "html", "pdf", "rtf", "docx", "jpg"};

bool isTrimmable(char32_t scalar) {
  return unicode::isWhitespace(scalar) || unicode::isNewline(scalar) || scalar == U'.';
}

std::string trimmedName(std::string_view text) {
  std::u32string scalars = unicode::scalars(text);
  std::size_t begin = 0;
  std::size_t end = scalars.size();
  while (begin < end && isTrimmable(scalars[begin])) ++begin;
  while (end > begin && isTrimmable(scalars[end - 1])) --end;
  return unicode::fromScalars(std::u32string_view(scalars).substr(begin, end - begin));
}

// The longest prefix of whole graphemes within `limit` bytes.
std::string prefixWithinBytes(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = 0;
  for (std::size_t boundary : unicode::graphemeBoundaries(text)) {
    if (boundary > limit) break;
    cut = boundary;
  }
  return text.substr(0, cut);
}

std::string base64(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

std::string nameKey(std::string_view name) {
  return unicode::lowercased(unicode::nfc(name));
}

std::string folded(std::string_view name) {
  return unicode::foldCaseAndDiacritics(name);
}

bool holdsFolded(const FileNode& directory, const std::string& foldedName) {
  return std::any_of(directory.entries.begin(), directory.entries.end(),
                     [&](const FileEntry& entry) { return folded(entry.name) == foldedName; });
}

std::vector<std::string> components(std::string_view path) {
  std::vector<std::string> parts;
  for (std::string_view part : split(path, '/')) {
    if (!part.empty()) parts.emplace_back(part);
  }
  return parts;
}

std::string tagKey(std::string_view tag) {
  return CanonicalKey::make(tag);
}

// The most specific tag of the note below the root tag, or the root tag.
std::string chosenTag(const Note& note, const std::string& root) {
  const std::string rootKey = tagKey(root);
  std::vector<std::string> kept;
  for (const auto& tag : NoteParser::metadata(note.text).tags) {
    std::string key = tagKey(tag);
    if (key == rootKey || key.rfind(rootKey + "/", 0) == 0) kept.push_back(tag);
  }
  if (kept.empty()) return root;
  std::stable_sort(kept.begin(), kept.end(), [](const std::string& a, const std::string& b) {
    auto ca = components(a).size();
    auto cb = components(b).size();
    if (ca != cb) return ca > cb;
    return unicode::nfc(a) < unicode::nfc(b);
  });
  return kept.front();
}

struct Attachments {
  FileNode held = FileNode::directory();        // files taken, and placeholders of embedded images
  std::map<std::string, std::string> dataURLs;  // by name key
};

class Batch {
 public:
  explicit Batch(const BatchRequest& request) : request_(request) { folderNodes_.emplace("", &root_); }

  FileNode run(std::map<std::string, std::string>& paths) {
    std::vector<const Note*> ordered;
    for (const auto& note : request_.notes) ordered.push_back(&note);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const Note* a, const Note* b) { return unicode::nfc(a->id) < unicode::nfc(b->id); });
    for (const Note* note : ordered) exportNote(*note, paths);
    return std::move(root_);
  }

 private:
  void exportNote(const Note& note, std::map<std::string, std::string>& paths) {
    if (request_.stopToken.stop_requested()) throw ExportError(ExportError::Kind::cancelled);
    if (note.isLocked) throw StoreError::noteLocked(note.id);
    auto [folderPath, folder] = chooseFolder(note);
    const bool bundle = request_.format == BatchFormat::textBundle;
    const std::string suffix = bundle ? ".textbundle" : "." + request_.fileExtension.value_or("md");
    const std::string name = chooseName(note, *folder, suffix);
    paths[note.id] = (folderPath.empty() ? std::string() : folderPath.substr(1) + "/") + name + suffix;
    Attachments attachments;
    if (request_.options.includeAttachments) takeAttachments(note, attachments);
    if (bundle) {
      writeBundle(note, name + suffix, attachments, *folder);
    } else {
      writeMarkdown(note, name, suffix, attachments, *folder);
    }
  }

  std::pair<std::string, FileNode*> chooseFolder(const Note& note) {
    std::string folderPath;
    FileNode* folder = &root_;
    if (!request_.tagRoot || request_.tagRoot->empty()) return {folderPath, folder};
    std::string keyPath;
    auto parts = components(chosenTag(note, *request_.tagRoot));
    if (parts.size() > folderLevelsPerTag) parts.resize(folderLevelsPerTag);
    for (const auto& part : parts) {
      keyPath += "/" + part;
      if (auto known = folderMap_.find(keyPath); known != folderMap_.end()) {
        folderPath = known->second;
        folder = folderNodes_.at(folderPath);
        continue;
      }
      std::string name = uniqueName(filename(part), *folder);
      folder = &folder->add(name, FileNode::directory());
      folderPath += "/" + name;
      folderMap_.emplace(keyPath, folderPath);
      folderNodes_.emplace(folderPath, folder);
    }
    return {folderPath, folder};
  }

  std::string chooseName(const Note& note, const FileNode& folder, const std::string& suffix) const {
    const std::string base = filename(note.title);
    for (int n = 1;; ++n) {
      std::string candidate = n == 1 ? base : base + " (" + std::to_string(n) + ")";
      if (holdsFolded(folder, folded(candidate + suffix))) continue;
      if (request_.options.includeAttachments && holdsFolded(folder, folded(candidate + ".assets"))) continue;
      return candidate;
    }
  }

  void takeAttachments(const Note& note, Attachments& into) {
    const bool mayEmbed = request_.format == BatchFormat::markdown && request_.options.embedImages;
    for (const auto& occurrence : NoteParser::attachmentOccurrences(note.text)) {
      const std::string& name = occurrence.filename;
      if (into.held.child(name)) continue;
      // A name from the text that is no single plain file name is never looked up.
      if (!isExportableAttachmentName(name)) throw ExportError(ExportError::Kind::missingAttachment, name);
      auto location = request_.attachmentURL ? request_.attachmentURL(note.id, name) : std::nullopt;
      if (!location) throw ExportError(ExportError::Kind::missingAttachment, name);
      struct stat facts {};
      if (::lstat(location->c_str(), &facts) != 0) {
        throw std::filesystem::filesystem_error("cannot read attachment", *location,
                                                std::error_code(errno, std::generic_category()));
      }
      if (!S_ISREG(facts.st_mode)) throw ExportError(ExportError::Kind::unsupportedFile, name);
      const std::int64_t remaining = batchAttachmentBudget - byteTotal_;
      if (facts.st_size > remaining) throw ExportError(ExportError::Kind::tooLarge, name);
      std::string bytes = readWholeFile(*location);
      const auto size = static_cast<std::int64_t>(bytes.size());
      if (size > remaining) throw ExportError(ExportError::Kind::tooLarge, name);
      auto mime = ExportImageType::mimeType(name);
      if (mayEmbed && size <= largestEmbeddedImage && mime) {
        into.dataURLs[nameKey(name)] = "data:" + *mime + ";base64," + base64(bytes);
        into.held.add(name, FileNode::file({}));
        continue;
      }
      byteTotal_ += size;
      into.held.add(name, FileNode::file(std::move(bytes)));
    }
  }

  void writeBundle(const Note& note, const std::string& bundleName, Attachments& attachments, FileNode& folder) {
    const bool withAttachments = request_.options.includeAttachments;
    FileNode bundle = FileNode::directory();
    bundle.add("text.md", FileNode::file(withAttachments ? bundleText(note.text) : note.text));
    bundle.add("info.json", FileNode::file(infoJSON(note)));
    if (withAttachments) bundle.add("assets", std::move(attachments.held));
    folder.add(bundleName, std::move(bundle));
  }

  void writeMarkdown(const Note& note, const std::string& name, const std::string& suffix, Attachments& attachments,
                     FileNode& folder) {
    const std::string assetsFolder = name + ".assets";
    std::string text;
    if (request_.options.includeAttachments) {
      text = markdownText(note.text, assetsFolder, std::nullopt, attachments.dataURLs);
    } else if (!request_.fileExtension || *request_.fileExtension == "md" || *request_.fileExtension == "txt") {
      text = note.text;
    } else {
      std::set<std::string> images;
      for (const auto& attachment : NoteParser::metadata(note.text).attachments) {
        if (attachment.isImage) images.insert(attachment.filename);
      }
      text = markdownText(note.text, assetsFolder, images, {});
    }
    folder.add(name + suffix, FileNode::file(std::move(text)));
    if (!request_.options.includeAttachments) return;
    FileNode assets = FileNode::directory();
    for (auto& entry : attachments.held.entries) {
      if (attachments.dataURLs.count(nameKey(entry.name))) continue;
      assets.add(entry.name, std::move(entry.node));
    }
    if (!assets.entries.empty()) folder.add(assetsFolder, std::move(assets));
  }

  const BatchRequest& request_;
  FileNode root_ = FileNode::directory();
  std::map<std::string, std::string> folderMap_{{"", ""}};
  std::map<std::string, FileNode*> folderNodes_;
  std::int64_t byteTotal_ = 0;
};

}  // namespace

std::string filename(std::string_view title) {
  std::u32string scalars = unicode::scalars(title);
  for (char32_t& scalar : scalars) {
    if (scalar < 0x20 || scalar == U'/' || scalar == U':' || scalar == U'\\') scalar = U'-';
  }
  std::string name = unicode::prefixGraphemes(unicode::fromScalars(scalars), nameGraphemes);
  name = trimmedName(prefixWithinBytes(name, nameBytes));
  return name.empty() ? "Untitled" : name;
}

std::string uniqueName(std::string_view name, const FileNode& directory) {
  if (!holdsFolded(directory, folded(name))) return std::string(name);
  for (int n = 2;; ++n) {
    std::string candidate = std::string(name) + " (" + std::to_string(n) + ")";
    if (!holdsFolded(directory, folded(candidate))) return candidate;
  }
}

std::string markdownText(std::string_view text, std::string_view assetsFolder,
                         const std::optional<std::set<std::string>>& onlyNames,
                         const std::map<std::string, std::string>& dataURLs) {
  const std::string folder = percentEncoded(assetsFolder);
  return rewriteDestinations(text,
                             [&](const NoteParser::AttachmentOccurrence& occurrence) -> std::optional<std::string> {
                               if (onlyNames && !onlyNames->count(occurrence.filename)) return std::nullopt;
                               if (auto url = dataURLs.find(nameKey(occurrence.filename)); url != dataURLs.end())
                                 return url->second;
                               return folder + "/" + percentEncoded(occurrence.filename);
                             });
}

FileNode batch(const BatchRequest& request, std::map<std::string, std::string>* paths) {
  if (request.fileExtension && std::find(allowedExtensions.begin(), allowedExtensions.end(), *request.fileExtension) ==
                                   allowedExtensions.end()) {
    throw ExportError(ExportError::Kind::invalidFileName);
  }
  std::map<std::string, std::string> ownPaths;
  std::map<std::string, std::string>& out = paths ? *paths : ownPaths;
  out.clear();
  return Batch(request).run(out);
}

}  // namespace ravo::NoteExport
