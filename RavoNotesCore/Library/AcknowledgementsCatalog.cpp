#include "RavoNotesCore/Library/AcknowledgementsCatalog.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

namespace {

using Json = nlohmann::json;

[[noreturn]] void invalid(const std::string& detail) {
  throw AcknowledgementsCatalog::DecodingError(AcknowledgementsCatalog::DecodingError::Kind::invalid, detail);
}

std::string requiredString(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) invalid(std::string("missing key \"") + key + "\"");
  if (!found->is_string()) invalid(std::string("key \"") + key + "\" is not a string");
  return found->get<std::string>();
}

std::optional<std::string> optionalString(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) invalid(std::string("key \"") + key + "\" is not a string");
  return found->get<std::string>();
}

AcknowledgementsCatalog::Entry decodeEntry(const Json& object) {
  if (!object.is_object()) invalid("an entry is not an object");
  AcknowledgementsCatalog::Entry entry;
  entry.name = requiredString(object, "name");
  entry.version = requiredString(object, "version");
  std::string kind = requiredString(object, "kind");
  auto parsed = AcknowledgementsCatalog::kindFromRawValue(kind);
  if (!parsed) invalid("unknown kind \"" + kind + "\"");
  entry.kind = *parsed;
  entry.licence = requiredString(object, "licence");
  entry.licenceExpression = optionalString(object, "licenceExpression");
  entry.copyright = requiredString(object, "copyright");
  entry.copyrightBlock = optionalString(object, "copyrightBlock");
  entry.textId = requiredString(object, "textId");
  entry.noticeId = optionalString(object, "noticeId");
  entry.source = requiredString(object, "source");
  entry.sourceCode = optionalString(object, "sourceCode");
  entry.usedIn = requiredString(object, "usedIn");
  entry.note = optionalString(object, "note");
  return entry;
}

std::vector<std::string> terms(const std::string& folded) {
  std::vector<std::string> out;
  std::u32string current;
  for (char32_t scalar : unicode::scalars(folded)) {
    if (unicode::isWhitespace(scalar) || unicode::isNewline(scalar)) {
      if (!current.empty()) out.push_back(unicode::fromScalars(current));
      current.clear();
    } else {
      current.push_back(scalar);
    }
  }
  if (!current.empty()) out.push_back(unicode::fromScalars(current));
  return out;
}

}  // namespace

std::string_view AcknowledgementsCatalog::rawValue(Entry::Kind kind) {
  switch (kind) {
    case Entry::Kind::npm:
      return "npm";
    case Entry::Kind::native:
      return "native";
    case Entry::Kind::asset:
      return "asset";
  }
  return "native";
}

std::optional<AcknowledgementsCatalog::Entry::Kind> AcknowledgementsCatalog::kindFromRawValue(std::string_view text) {
  for (auto kind : {Entry::Kind::npm, Entry::Kind::native, Entry::Kind::asset}) {
    if (rawValue(kind) == text) return kind;
  }
  return std::nullopt;
}

std::string AcknowledgementsCatalog::Entry::id() const {
  return std::string(rawValue(kind)) + ":" + name + "@" + version;
}

std::string AcknowledgementsCatalog::Entry::title() const {
  return version.empty() ? name : name + " " + version;
}

std::string AcknowledgementsCatalog::LoadError::description() const {
  return "The Acknowledgements list has format " + std::to_string(schemaVersion) + ", which this version cannot read.";
}

std::string AcknowledgementsCatalog::DecodingError::description() const {
  switch (kind) {
    case Kind::fileMissing:
      return "Acknowledgements.json is missing from the app.";
    case Kind::unreadable:
      return "Acknowledgements.json cannot be read: " + detail;
    case Kind::invalid:
      return "Acknowledgements.json is not valid: " + detail;
  }
  return detail;
}

AcknowledgementsCatalog AcknowledgementsCatalog::fromJSON(std::string_view bytes) {
  Json document = Json::parse(bytes, nullptr, false);
  if (document.is_discarded()) invalid("malformed JSON");
  if (!document.is_object()) invalid("the document is not an object");
  auto version = document.find("schemaVersion");
  if (version == document.end() || version->is_null()) invalid("missing key \"schemaVersion\"");
  if (!version->is_number_integer()) invalid("key \"schemaVersion\" is not an integer");
  auto texts = document.find("texts");
  if (texts == document.end() || !texts->is_object()) invalid("missing or mistyped key \"texts\"");
  auto entries = document.find("entries");
  if (entries == document.end() || !entries->is_array()) invalid("missing or mistyped key \"entries\"");

  AcknowledgementsCatalog catalog;
  for (const auto& [id, text] : texts->items()) {
    if (!text.is_string()) invalid("text \"" + id + "\" is not a string");
    catalog.texts_[id] = text.get<std::string>();
  }
  for (const auto& object : *entries) catalog.entries_.push_back(decodeEntry(object));
  const auto schema = version->get<std::int64_t>();
  if (schema > supportedSchemaVersion) throw LoadError(schema);
  return catalog;
}

AcknowledgementsCatalog AcknowledgementsCatalog::fromFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) {
    throw DecodingError(DecodingError::Kind::fileMissing, path.string());
  }
  std::ifstream stream(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (!stream && !stream.eof()) throw DecodingError(DecodingError::Kind::unreadable, path.string());
  return fromJSON(bytes);
}

std::filesystem::path AcknowledgementsCatalog::resourcePath() {
  if (const char* override = std::getenv(fileEnvironmentKey); override && *override) return override;
  std::error_code error;
  std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  std::filesystem::path folder = error ? std::filesystem::path() : executable.parent_path();
  return folder / (std::string(resourceName) + ".json");
}

std::optional<std::string> AcknowledgementsCatalog::licenceText(const Entry& entry) const {
  auto found = texts_.find(entry.textId);
  if (found == texts_.end()) return std::nullopt;
  const std::string& replacement = entry.copyrightBlock ? *entry.copyrightBlock : entry.copyright;
  static constexpr std::string_view placeholder = "{{copyright}}";
  const std::string& text = found->second;
  std::string out;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(placeholder, start)) != std::string::npos; start = at + placeholder.size()) {
    out.append(text, start, at - start);
    out += replacement;
  }
  out.append(text, start);
  return out;
}

std::optional<std::string> AcknowledgementsCatalog::noticeText(const Entry& entry) const {
  if (!entry.noticeId) return std::nullopt;
  auto found = texts_.find(*entry.noticeId);
  if (found == texts_.end()) return std::nullopt;
  return found->second;
}

std::vector<AcknowledgementsCatalog::Entry> AcknowledgementsCatalog::entriesWithoutLicenceText() const {
  std::vector<Entry> out;
  for (const auto& entry : entries_) {
    if (!texts_.count(entry.textId)) out.push_back(entry);
  }
  return out;
}

std::vector<AcknowledgementsCatalog::Entry> AcknowledgementsCatalog::search(std::string_view query) const {
  const auto wanted = terms(unicode::foldCaseAndDiacritics(query));
  if (wanted.empty()) return entries_;
  std::vector<Entry> out;
  for (const auto& entry : entries_) {
    const std::string text = unicode::foldCaseAndDiacritics(entry.name + " " + entry.version + " " + entry.licence +
                                                            " " + entry.licenceExpression.value_or("") + " " +
                                                            entry.copyright + " " + entry.usedIn);
    bool all = true;
    for (const auto& term : wanted) all = all && text.find(term) != std::string::npos;
    if (all) out.push_back(entry);
  }
  return out;
}

}  // namespace ravo
