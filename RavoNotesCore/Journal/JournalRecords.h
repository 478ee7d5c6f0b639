#pragma once
// The two records of a note's edit journal and the errors every journal
// reader and writer shares.
//
// On disk (folder "Journal" of the library; noteId used unchanged):
//
//   "<noteId>.jsonl"      zero or more entry records, each followed by LF
//   "<noteId>.base"       exactly one base record, no line end
//   "<noteId>.base.tmp"   the next base while it is written, then renamed
//   "<name>.unreplayed", "<name>.unreplayed.<n>"   a pair set aside unreplayed
//
// Entry record, compact JSON with the keys in this order:
//   {"v":1,"txId":"...","baseRevision":12,"changeSet":[...]}
// Base record:
//   {"v":1,"storeRevision":12,"baseText":"..."}
// Strings are written as UTF-8 with "/" escaped as "\/" and control
// characters escaped, so a record never holds an LF byte and is one line.
// Readers take the keys in any order but need all of them.
//
// A pair is either plain (the JSON itself) or sealed for a locked note; see
// JournalCodec.h for the sealed form and the digest chain.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "RavoNotesCore/Support/Error.h"
#include "RavoNotesCore/Text/ChangeSet.h"

namespace ravo {

inline constexpr std::int64_t journalFormatVersion = 1;

struct JournalEntry {
  std::string txId;
  std::int64_t baseRevision = 0;
  ChangeSet changeSet;
  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

struct JournalBase {
  std::int64_t storeRevision = 0;
  std::string baseText;
  friend bool operator==(const JournalBase&, const JournalBase&) = default;
};

class JournalError : public Error {
 public:
  enum class Kind {
    unsupportedVersion,  // version: the "v" read, none when missing or null
    corruptEntry,        // line: 1-based among the non-empty lines
    closed,              // the journal object was closed
  };
  static JournalError unsupportedVersion(std::optional<std::int64_t> version) {
    return JournalError(Kind::unsupportedVersion, version, 0);
  }
  static JournalError corruptEntry(std::int64_t line) { return JournalError(Kind::corruptEntry, std::nullopt, line); }
  static JournalError closed() { return JournalError(Kind::closed, std::nullopt, 0); }

  [[nodiscard]] std::string description() const override;
  friend bool operator==(const JournalError& a, const JournalError& b) {
    return a.kind == b.kind && a.version == b.version && a.line == b.line;
  }

  Kind kind;
  std::optional<std::int64_t> version;
  std::int64_t line;

 private:
  JournalError(Kind kind, std::optional<std::int64_t> version, std::int64_t line)
      : kind(kind), version(version), line(line) {}
};

class JournalProtectionError : public Error {
 public:
  enum class Kind {
    keyRequired,                  // a sealed record met without a key
    authenticationFailed,         // a sealed record that does not open, or a broken chain
    plaintextInEncryptedJournal,  // a plain record met with a key
    missingBase,                  // sealed entries without a base
    baseHasPendingEntries,        // a new base for a sealed journal that holds entries
  };
  explicit JournalProtectionError(Kind kind) : kind(kind) {}
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const JournalProtectionError& a, const JournalProtectionError& b) { return a.kind == b.kind; }
  Kind kind;
};

namespace JournalRecords {

// The compact JSON texts described above.
[[nodiscard]] std::string entryJSON(const JournalEntry& entry);
[[nodiscard]] std::string baseJSON(const JournalBase& base);

// "v" of a record's JSON text. Throws DecodingError when the text is not a
// JSON object or "v" is neither missing, null nor an integer.
[[nodiscard]] std::optional<std::int64_t> version(std::string_view json);

// Decode a record whose "v" is 1. Throw JournalError::unsupportedVersion for
// another "v", DecodingError for any other fault.
[[nodiscard]] JournalEntry decodeEntry(std::string_view json);
[[nodiscard]] JournalBase decodeBase(std::string_view json);

}  // namespace JournalRecords
}  // namespace ravo
