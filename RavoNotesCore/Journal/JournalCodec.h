#pragma once
// Reading and writing the records of one note's journal pair, plain or sealed.
//
// Sealed form (locked notes): a 5-byte prefix, "QJB1:" for the base and
// "QJE1:" for an entry, then standard Base64 of the AES-GCM combined form
// (12-byte nonce, ciphertext, 16-byte tag) of the record's JSON, sealed with
// the notes key. The associated data is the compact JSON array
//   [journal label, noteId, domain]
// where the domain is "base" for the base record and, for an entry,
//   "entry:<base digest>:<position>:<previous digest>"
// with the position counted from 0 among the non-empty lines and the previous
// digest empty for the first entry. A digest is Base64 of the SHA-256 of a
// record exactly as stored (prefix included, LF excluded). So a sealed entry
// opens only after the exact base it was written under, at its own position,
// right after its predecessor, in its own note; dropping entries from the end
// is the one change the chain cannot see. Digests are never stored.
//
// Plain pairs carry no chain. Within a pair all records share one form; the
// other form is an error (keyRequired without a key, plaintextInEncryptedJournal
// with one).
//
// A codec is an immutable value; safe to use from several threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Journal/JournalRecords.h"

namespace ravo {

class SymmetricKey;

class JournalCodec {
 public:
  static constexpr std::string_view basePrefix = "QJB1:";
  static constexpr std::string_view entryPrefix = "QJE1:";

  // `key` seals the pair; none for a plain pair.
  JournalCodec(std::string noteId, std::shared_ptr<const SymmetricKey> key);
  ~JournalCodec();
  JournalCodec(const JournalCodec&);
  JournalCodec& operator=(const JournalCodec&);

  [[nodiscard]] bool isSealed() const { return key_ != nullptr; }
  [[nodiscard]] const std::string& noteId() const { return noteId_; }

  // The record as stored: the plaintext itself without a key, else sealed
  // with a fresh nonce.
  [[nodiscard]] std::string sealRecord(std::string_view plaintext, std::string_view prefix,
                                       std::string_view domain) const;
  // The plaintext of a stored record. Throws JournalProtectionError.
  [[nodiscard]] std::string openRecord(std::string_view stored, std::string_view prefix, std::string_view domain) const;
  [[nodiscard]] std::string associatedData(std::string_view domain) const;

  [[nodiscard]] static std::string recordDigest(std::string_view stored);
  [[nodiscard]] static std::string baseDomain();
  [[nodiscard]] static std::string entryDomain(std::string_view baseDigest, std::int64_t position,
                                               std::string_view previousDigest);

  // A base file's bytes. `digest` is the record digest for a sealed pair and
  // empty for a plain one. Throws JournalProtectionError, JournalError
  // (unsupportedVersion) or DecodingError.
  struct ReadBase {
    JournalBase base;
    std::string digest;
  };
  [[nodiscard]] ReadBase readBase(std::string_view bytes) const;

  // A journal file's bytes, in file order. A torn last line (no LF) is never
  // an entry; empty lines are skipped. A sealed pair verifies the whole chain
  // against `baseDigest` (empty when there is no base). A plain journal's
  // undecodable last line is skipped with an error log line naming
  // `journalName`; in the middle it is JournalError::corruptEntry. Throws
  // JournalProtectionError and JournalError.
  [[nodiscard]] std::vector<JournalEntry> readEntries(std::string_view bytes, std::string_view baseDigest,
                                                      std::string_view journalName) const;
  // The complete non-empty lines of a journal file, torn tail dropped.
  [[nodiscard]] static std::vector<std::string_view> completeLines(std::string_view bytes);

 private:
  std::string noteId_;
  std::shared_ptr<const SymmetricKey> key_;
};

}  // namespace ravo
