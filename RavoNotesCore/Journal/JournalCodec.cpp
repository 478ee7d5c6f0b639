#include "RavoNotesCore/Journal/JournalCodec.h"

#include "RavoNotesCore/Journal/internal/JournalSeal.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo {
namespace {

const log::Logger& sessionLog() {
  static const log::Logger logger("session");
  return logger;
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

// The fixed words of the domains; the same in every writer and reader.
constexpr std::string_view baseTag = "base";
constexpr std::string_view entryTag = "entry";

}  // namespace

JournalCodec::JournalCodec(std::string noteId, std::shared_ptr<const SymmetricKey> key)
    : noteId_(std::move(noteId)), key_(std::move(key)) {}
JournalCodec::~JournalCodec() = default;
JournalCodec::JournalCodec(const JournalCodec&) = default;
JournalCodec& JournalCodec::operator=(const JournalCodec&) = default;

std::string JournalCodec::baseDomain() {
  return std::string(baseTag);
}

std::string JournalCodec::entryDomain(std::string_view baseDigest, std::int64_t position,
                                      std::string_view previousDigest) {
  std::string domain(entryTag);
  domain += ':';
  domain += baseDigest;
  domain += ':';
  domain += std::to_string(position);
  domain += ':';
  domain += previousDigest;
  return domain;
}

std::string JournalCodec::associatedData(std::string_view domain) const {
  return journal_internal::associatedData(noteId_, domain);
}

std::string JournalCodec::recordDigest(std::string_view stored) {
  return journal_internal::recordDigest(stored);
}

std::string JournalCodec::sealRecord(std::string_view plaintext, std::string_view prefix,
                                     std::string_view domain) const {
  if (!key_) return std::string(plaintext);
  return std::string(prefix) + journal_internal::seal(*key_, plaintext, associatedData(domain));
}

std::string JournalCodec::openRecord(std::string_view stored, std::string_view prefix, std::string_view domain) const {
  if (!startsWith(stored, prefix)) {
    if (!key_) return std::string(stored);
    throw JournalProtectionError(JournalProtectionError::Kind::plaintextInEncryptedJournal);
  }
  if (!key_) throw JournalProtectionError(JournalProtectionError::Kind::keyRequired);
  auto opened = journal_internal::open(*key_, stored.substr(prefix.size()), associatedData(domain));
  if (!opened) throw JournalProtectionError(JournalProtectionError::Kind::authenticationFailed);
  return std::move(*opened);
}

JournalCodec::ReadBase JournalCodec::readBase(std::string_view bytes) const {
  ReadBase result;
  const std::string plaintext = openRecord(bytes, basePrefix, baseDomain());
  if (key_) result.digest = recordDigest(bytes);
  result.base = JournalRecords::decodeBase(plaintext);
  return result;
}

std::vector<std::string_view> JournalCodec::completeLines(std::string_view bytes) {
  const std::size_t lastLF = bytes.rfind('\n');
  bytes = lastLF == std::string_view::npos ? std::string_view{} : bytes.substr(0, lastLF + 1);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\n', start);
    if (end > start) lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<JournalEntry> JournalCodec::readEntries(std::string_view bytes, std::string_view baseDigest,
                                                    std::string_view journalName) const {
  const std::vector<std::string_view> lines = completeLines(bytes);
  std::vector<JournalEntry> entries;
  entries.reserve(lines.size());
  std::string previousDigest;
  for (std::size_t position = 0; position < lines.size(); ++position) {
    const std::string_view line = lines[position];
    const std::string plaintext = openRecord(
        line, entryPrefix, entryDomain(key_ ? baseDigest : "", static_cast<std::int64_t>(position), previousDigest));
    if (key_) previousDigest = recordDigest(line);
    try {
      entries.push_back(JournalRecords::decodeEntry(plaintext));
    } catch (const JournalError&) {
      throw;
    } catch (const std::exception&) {
      if (key_) throw JournalProtectionError(JournalProtectionError::Kind::authenticationFailed);
      if (position + 1 == lines.size()) {
        sessionLog().error("journal " + std::string(journalName) + ": undecodable last line skipped");
        break;
      }
      throw JournalError::corruptEntry(static_cast<std::int64_t>(position) + 1);
    }
  }
  return entries;
}

}  // namespace ravo
