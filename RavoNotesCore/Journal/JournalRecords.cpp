#include "RavoNotesCore/Journal/JournalRecords.h"

#include <nlohmann/json.hpp>

#include "RavoNotesCore/Text/DecodingError.h"
#include "RavoNotesCore/Text/JSONReader.h"
#include "RavoNotesCore/Text/JSONString.h"

namespace ravo {

std::string JournalError::description() const {
  switch (kind) {
    case Kind::unsupportedVersion:
      return version ? "The edit journal has an unsupported format version (" + std::to_string(*version) + ")."
                     : "The edit journal has a record without a format version.";
    case Kind::corruptEntry:
      return "The edit journal is damaged at entry " + std::to_string(line) + ".";
    case Kind::closed:
      return "The edit journal is closed.";
  }
  return "The edit journal failed.";
}

std::string JournalProtectionError::description() const {
  switch (kind) {
    case Kind::keyRequired:
      return "The edit journal is encrypted; unlock your locked notes to open it.";
    case Kind::authenticationFailed:
      return "The encrypted edit journal could not be verified.";
    case Kind::plaintextInEncryptedJournal:
      return "The encrypted edit journal holds an unencrypted record.";
    case Kind::missingBase:
      return "The encrypted edit journal has entries but no base.";
    case Kind::baseHasPendingEntries:
      return "The encrypted edit journal still holds entries.";
  }
  return "The edit journal failed.";
}

namespace JournalRecords {
namespace {

// Journal records write "\b" and "\f" short and repair invalid UTF-8; every
// reader of journals on disk takes them in this form.
constexpr JSONStringStyle recordStyle{JSONStringStyle::ControlEscapes::shortForBackspaceAndFormFeed,
                                      JSONStringStyle::InvalidUTF8::repair};

void appendString(std::string& out, std::string_view text) {
  appendJSONString(out, text, recordStyle);
}

void appendChangeSet(std::string& out, const ChangeSet& changeSet) {
  out.push_back('[');
  bool first = true;
  for (const ChangeSet::Section& section : changeSet.sections) {
    if (!first) out.push_back(',');
    first = false;
    if (section.kind == ChangeSet::Section::Kind::retain) {
      out += std::to_string(section.length);
      continue;
    }
    out.push_back('[');
    out += std::to_string(section.length);
    std::size_t start = 0;
    while (true) {
      const std::size_t end = section.insert.find('\n', start);
      const std::string_view piece = std::string_view(section.insert).substr(start, end - start);
      if (!(piece.empty() && end == std::string::npos && start == 0)) {
        out.push_back(',');
        appendString(out, piece);
      }
      if (end == std::string::npos) break;
      start = end + 1;
    }
    out.push_back(']');
  }
  out.push_back(']');
}

[[noreturn]] void corrupted(std::string detail) {
  throw DecodingError(DecodingError::Kind::dataCorrupted, std::move(detail));
}

nlohmann::json parseObject(std::string_view json) {
  nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
  if (value.is_discarded()) corrupted("The given data was not valid JSON.");
  if (!value.is_object()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected a record object");
  return value;
}

std::optional<std::int64_t> versionOf(const nlohmann::json& object) {
  auto found = object.find("v");
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_number_integer()) throw DecodingError(DecodingError::Kind::typeMismatch, "expected an integer for v");
  return found->get<std::int64_t>();
}

void requireCurrentVersion(const nlohmann::json& object) {
  const auto read = versionOf(object);
  if (read != journalFormatVersion) throw JournalError::unsupportedVersion(read);
}

std::int64_t integerMember(const nlohmann::json& object, const char* key) {
  const nlohmann::json& value = jsonMember(object, key);
  if (!value.is_number_integer()) {
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected an integer for ") + key);
  }
  if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX)) {
    corrupted(std::string(key) + " out of range");
  }
  return value.get<std::int64_t>();
}

std::string stringMember(const nlohmann::json& object, const char* key) {
  const nlohmann::json& value = jsonMember(object, key);
  if (!value.is_string()) {
    throw DecodingError(DecodingError::Kind::typeMismatch, std::string("expected a string for ") + key);
  }
  return value.get<std::string>();
}

}  // namespace

std::string entryJSON(const JournalEntry& entry) {
  std::string out = "{\"v\":" + std::to_string(journalFormatVersion) + ",\"txId\":";
  appendString(out, entry.txId);
  out += ",\"baseRevision\":" + std::to_string(entry.baseRevision) + ",\"changeSet\":";
  appendChangeSet(out, entry.changeSet);
  out.push_back('}');
  return out;
}

std::string baseJSON(const JournalBase& base) {
  std::string out = "{\"v\":" + std::to_string(journalFormatVersion) +
                    ",\"storeRevision\":" + std::to_string(base.storeRevision) + ",\"baseText\":";
  appendString(out, base.baseText);
  out.push_back('}');
  return out;
}

std::optional<std::int64_t> version(std::string_view json) {
  return versionOf(parseObject(json));
}

JournalEntry decodeEntry(std::string_view json) {
  const nlohmann::json object = parseObject(json);
  requireCurrentVersion(object);
  JournalEntry entry;
  entry.txId = stringMember(object, "txId");
  entry.baseRevision = integerMember(object, "baseRevision");
  entry.changeSet = ChangeSet::fromJSONValue(jsonMember(object, "changeSet"));
  return entry;
}

JournalBase decodeBase(std::string_view json) {
  const nlohmann::json object = parseObject(json);
  requireCurrentVersion(object);
  JournalBase base;
  base.storeRevision = integerMember(object, "storeRevision");
  base.baseText = stringMember(object, "baseText");
  return base;
}

}  // namespace JournalRecords
}  // namespace ravo
