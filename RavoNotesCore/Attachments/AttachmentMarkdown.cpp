#include "RavoNotesCore/Attachments/AttachmentMarkdown.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "RavoNotesCore/Support/Unicode.h"
#include "RavoNotesCore/Text/JSONString.h"
#include "RavoNotesCore/Text/LinkDestination.h"
#include "RavoNotesCore/Text/NoteParser.h"

namespace ravo {
namespace {

icu::UnicodeString toIcu(std::string_view text) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string fromIcu(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

// Compiled once per process; RegexPattern is immutable and may hand out
// matchers to several threads at once.
std::unique_ptr<icu::RegexPattern> compile(const char16_t* pattern, uint32_t flags) {
  UParseError parseError{};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(icu::UnicodeString(pattern), flags, parseError, status));
  if (U_FAILURE(status)) std::abort();  // a fixed pattern that fails to compile is a build defect
  return compiled;
}

const icu::RegexPattern& linePattern() {
  static const std::unique_ptr<icu::RegexPattern> pattern =
      compile(uR"RX(^(!?)\[((?:\\.|[^\\\]])*)\]\(([^()\s<>]+|<[^<>\n]*>)\)(?:([ \t]*)<!--\s*(\{.*\})\s*-->)?$)RX",
              UREGEX_DOTALL);
  return *pattern;
}

const icu::RegexPattern& keyPattern() {
  static const std::unique_ptr<icu::RegexPattern> pattern = compile(uR"RX("((?:\\.|[^"\\])*)"\s*:)RX", 0);
  return *pattern;
}

bool isUnreservedByte(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool isUrlPathByte(unsigned char c) {
  if (isUnreservedByte(c)) return true;
  switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case '=':
    case ':':
    case '/':
    case '@':
      return true;
    default:
      return false;
  }
}

template <typename Allowed>
std::optional<std::string> percentEncoded(std::string_view name, Allowed allowed) {
  if (!unicode::isValidUtf8(name)) return std::nullopt;
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    if (allowed(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 0xF]);
    }
  }
  return out;
}

std::string groupText(icu::RegexMatcher& matcher, int32_t group) {
  UErrorCode status = U_ZERO_ERROR;
  if (matcher.start(group, status) < 0 || U_FAILURE(status)) return {};
  status = U_ZERO_ERROR;
  return fromIcu(matcher.group(group, status));
}

// The text form of a metadata value that is not a string.
std::string valueText(const nlohmann::json& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
  if (value.is_number_integer()) return value.dump();
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9007199254740992.0) {
      return std::to_string(static_cast<long long>(number));
    }
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
  }
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

const std::string kPdfComment = R"(<!-- {"preview":"true","embed":"true"} -->)";
const std::string kFileComment = R"(<!-- {"embed":"true"} -->)";

}  // namespace

const std::set<std::string>& AttachmentMarkdown::imageExtensions() {
  static const std::set<std::string> extensions{"png",  "jpg", "jpeg", "gif", "webp", "heic",
                                                "heif", "tif", "tiff", "bmp", "svg",  "avif"};
  return extensions;
}

std::string AttachmentMarkdown::filenameKey(std::string_view name) {
  return unicode::lowercased(unicode::nfc(name));
}

std::optional<std::string> AttachmentMarkdown::pathExtension(std::string_view name) {
  std::size_t slash = name.rfind('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  std::size_t dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size()) return std::nullopt;
  return std::string(last.substr(dot + 1));
}

bool AttachmentMarkdown::isImage(std::string_view filename) {
  auto extension = pathExtension(filename);
  return extension && imageExtensions().count(unicode::lowercased(*extension)) > 0;
}

std::optional<std::string> AttachmentMarkdown::percentEncodedUnreserved(std::string_view name) {
  return percentEncoded(name, isUnreservedByte);
}

std::optional<std::string> AttachmentMarkdown::percentEncodedUrlPath(std::string_view name) {
  return percentEncoded(name, isUrlPathByte);
}

std::string AttachmentMarkdown::escapedTitle(std::string_view title) {
  std::string out;
  out.reserve(title.size());
  for (char c : title) {
    if (c == '\\' || c == '[' || c == ']') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string AttachmentMarkdown::unescapedTitle(std::string_view title) {
  // "\" is ASCII and never part of a multi-byte sequence, so walking bytes
  // treats the escaped character (of any length) literally.
  std::string out;
  out.reserve(title.size());
  for (std::size_t i = 0; i < title.size(); ++i) {
    if (title[i] == '\\') {
      if (i + 1 == title.size()) break;
      ++i;
    }
    out.push_back(title[i]);
  }
  return out;
}

std::string AttachmentMarkdown::decodedDestination(std::string_view destination) {
  std::string_view inner = destination;
  if (inner.size() >= 2 && inner.front() == '<' && inner.back() == '>') inner = inner.substr(1, inner.size() - 2);
  auto decoded = LinkDestination::removingPercentEncoding(inner);
  return decoded ? *decoded : std::string(inner);
}

std::string AttachmentMarkdown::jsonString(std::string_view text) {
  return ravo::jsonString(text, JSONStringStyle{JSONStringStyle::ControlEscapes::unicodeForAllButLineBreaksAndTab,
                                                JSONStringStyle::InvalidUTF8::writeEmpty});
}

std::string AttachmentMarkdown::link(std::string_view filename) {
  std::string destination = percentEncodedUnreserved(filename).value_or(std::string(filename));
  if (isImage(filename)) return "![](" + destination + ")";
  auto extension = pathExtension(filename);
  bool isPdf = extension && unicode::lowercased(*extension) == "pdf";
  return "[" + escapedTitle(filename) + "](" + destination + ")" + (isPdf ? kPdfComment : kFileComment);
}

std::optional<AttachmentMarkdown::Parts> AttachmentMarkdown::parse(std::string_view line) {
  icu::UnicodeString input = toIcu(line);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(linePattern().matcher(input, status));
  if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) return std::nullopt;
  Parts parts;
  parts.bang = groupText(*matcher, 1) == "!";
  parts.title = groupText(*matcher, 2);
  parts.destination = groupText(*matcher, 3);
  parts.gap = groupText(*matcher, 4);
  status = U_ZERO_ERROR;
  if (matcher->start(5, status) >= 0 && U_SUCCESS(status)) parts.json = groupText(*matcher, 5);
  return parts;
}

std::string AttachmentMarkdown::render(const Parts& parts) {
  std::string out;
  if (parts.bang) out += "!";
  out += "[" + parts.title + "](" + parts.destination + ")";
  if (parts.json) out += parts.gap + "<!-- " + *parts.json + " -->";
  return out;
}

std::optional<std::string> AttachmentMarkdown::renaming(std::string_view line, std::string_view newFilename) {
  auto parts = parse(line);
  if (!parts) return std::nullopt;
  if (!parts->bang &&
      unicode::nfc(unescapedTitle(parts->title)) == unicode::nfc(decodedDestination(parts->destination))) {
    parts->title = escapedTitle(newFilename);
  }
  parts->destination = percentEncodedUnreserved(newFilename).value_or(std::string(newFilename));
  return render(*parts);
}

std::string AttachmentMarkdown::rewriting(std::string_view text, const std::vector<PastedAttachment>& items,
                                          const std::map<std::string, std::string>& renamed) {
  if (renamed.empty()) return std::string(text);
  // Keys compare by canonical equivalence.
  std::unordered_map<std::string, std::string> byKey;
  for (const auto& [from, to] : renamed) byKey.emplace(unicode::nfc(from), to);

  const std::u16string input = unicode::toUtf16(text);
  std::u16string working = input;
  std::vector<PastedAttachment> ordered = items;
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const PastedAttachment& a, const PastedAttachment& b) { return a.from > b.from; });
  for (const auto& item : ordered) {
    const std::string filenameForm = unicode::nfc(item.filename);
    auto found = byKey.find(filenameForm);
    if (found == byKey.end() || unicode::nfc(found->second) == filenameForm) continue;
    if (item.to < item.from || item.from < 0) continue;
    auto from = static_cast<std::size_t>(item.from);
    auto to = static_cast<std::size_t>(item.to);
    if (to > input.size() || to > working.size()) continue;
    std::string slice = unicode::fromUtf16(std::u16string_view(input).substr(from, to - from));
    auto parts = parse(slice);
    if (!parts || unicode::nfc(decodedDestination(parts->destination)) != filenameForm) continue;
    auto replacement = renaming(slice, found->second);
    if (!replacement) continue;
    working.replace(from, to - from, unicode::toUtf16(*replacement));
  }
  return unicode::fromUtf16(working);
}

std::vector<std::pair<std::string, std::string>> AttachmentMarkdown::metadataPairs(
    const std::optional<std::string>& json) {
  std::vector<std::pair<std::string, std::string>> pairs;
  if (!json) return pairs;
  nlohmann::json object = nlohmann::json::parse(*json, nullptr, /*allow_exceptions=*/false);
  if (!object.is_object()) return pairs;

  // The object's members by canonical key form.
  std::map<std::string, const nlohmann::json*> members;
  for (const auto& [key, value] : object.items()) members.emplace(unicode::nfc(key), &value);

  std::set<std::string> listed;
  icu::UnicodeString input = toIcu(*json);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(keyPattern().matcher(input, status));
  while (U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status)) {
    nlohmann::json decoded =
        nlohmann::json::parse("\"" + groupText(*matcher, 1) + "\"", nullptr, /*allow_exceptions=*/false);
    if (!decoded.is_string()) continue;
    std::string key = unicode::nfc(decoded.get<std::string>());
    auto member = members.find(key);
    if (member == members.end() || !listed.insert(key).second) continue;
    pairs.emplace_back(decoded.get<std::string>(), valueText(*member->second));
  }
  // Members the scan missed follow in scalar order of their NFC form, which is
  // the byte order of their UTF-8.
  for (const auto& [key, value] : members) {
    if (listed.count(key) == 0) pairs.emplace_back(key, valueText(*value));
  }
  return pairs;
}

std::map<std::string, std::string> AttachmentMarkdown::metadata(std::string_view line) {
  std::map<std::string, std::string> result;
  auto parts = parse(line);
  if (!parts) return result;
  for (auto& [key, value] : metadataPairs(parts->json)) result.emplace(std::move(key), std::move(value));
  return result;
}

std::optional<std::string> AttachmentMarkdown::settingMetadata(std::string_view line, std::string_view key,
                                                               const std::optional<std::string>& value) {
  auto parts = parse(line);
  if (!parts) return std::nullopt;
  auto pairs = metadataPairs(parts->json);
  const std::string keyForm = unicode::nfc(key);
  auto existing =
      std::find_if(pairs.begin(), pairs.end(), [&](const auto& pair) { return unicode::nfc(pair.first) == keyForm; });
  if (existing != pairs.end()) {
    if (value) {
      existing->second = *value;
    } else {
      pairs.erase(existing);
    }
  } else if (value) {
    pairs.emplace_back(std::string(key), *value);
  }
  if (pairs.empty()) {
    parts->json.reset();
  } else {
    std::string json = "{";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      if (i > 0) json += ",";
      json += jsonString(pairs[i].first) + ":" + jsonString(pairs[i].second);
    }
    json += "}";
    parts->json = std::move(json);
  }
  return render(*parts);
}

AttachmentMarkdown::References AttachmentMarkdown::referencedFilenameKeys(
    const std::vector<std::string>& linkedFilenames, std::string_view noteText) {
  References references;
  for (const auto& name : linkedFilenames) references.keys.insert(filenameKey(name));
  references.foldedText = filenameKey(noteText);
  return references;
}

AttachmentMarkdown::References AttachmentMarkdown::referencedFilenameKeys(std::string_view noteText) {
  std::vector<std::string> names;
  for (auto& attachment : NoteParser::metadata(noteText).attachments) names.push_back(std::move(attachment.filename));
  return referencedFilenameKeys(names, noteText);
}

bool AttachmentMarkdown::isReferenced(std::string_view filename, std::string_view noteText) {
  return mentionsFilename(filename, referencedFilenameKeys(noteText));
}

bool AttachmentMarkdown::mentionsFilename(std::string_view filename, const References& references) {
  std::string key = filenameKey(filename);
  if (key.empty()) return false;
  if (references.keys.count(key) > 0) return true;
  const std::string forms[] = {
      key,
      filenameKey(percentEncodedUnreserved(filename).value_or(std::string(filename))),
      filenameKey(percentEncodedUrlPath(filename).value_or(std::string(filename))),
  };
  for (const auto& form : forms) {
    if (references.foldedText.find(form) != std::string::npos) return true;
  }
  return false;
}

}  // namespace ravo
