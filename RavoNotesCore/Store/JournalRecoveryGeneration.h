#pragma once
// Stable ids for recovery notes, so that recovering the same text (or the
// same journal) again finds the note made the first time instead of making
// a duplicate.
//
// A recovery note's id is derived from a seed (the note id, plus a generation
// marker for generations above 0), a revision and the text. One generation
// record per recovery context lives in the `setting` table as compact JSON:
//   {"generation":0,"journalHash":"...","baseHash":"...","recoveryID":"..."}
// A damaged record fails instead of being overwritten in silence.
//
// Every operation that takes a Database runs inside the caller's write and
// throws database errors.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravo {

class Database;
class SymmetricKey;

struct JournalRecoveryContext {
  std::string key;  // the setting row of this recovery's record
  std::string journalHash;
  std::string baseHash;
  std::optional<std::string> avoidingID;  // a recovery note id not to reuse
};

namespace JournalRecoveryGeneration {

struct State {
  std::int64_t generation = 0;
  std::string journalHash;
  std::string baseHash;
  std::string recoveryID;
  friend bool operator==(const State&, const State&) = default;
};

// A record's JSON text. Throws DecodingError, and FileOperationError
// (readCorruptFile) for a generation out of range.
[[nodiscard]] State decodeState(std::string_view text);

// The generation to use next for the context (see the .cpp for the rule).
// Throws DecodingError for a record that does not decode and
// FileOperationError(readCorruptFile) for a generation out of range.
[[nodiscard]] std::int64_t nextGeneration(const JournalRecoveryContext& context, Database& db);

// A lowercase UUID text from the first 16 bytes of SHA-256 (or, with a notes
// key, HMAC-SHA-256 under a key derived from it with the seed as salt) of
// domain, NUL, seed, NUL, revision, NUL, content. No version bits are set.
[[nodiscard]] std::string recoveryID(std::string_view seed, std::int64_t revision, std::string_view content,
                                     const SymmetricKey* key = nullptr);

// The seed of generation n: the note id, and above 0 also NUL,
// "orphan-generation:" and n.
[[nodiscard]] std::string generationSeed(std::string_view noteId, std::int64_t generation);

void store(const JournalRecoveryContext& context, std::int64_t generation, std::string_view recoveryID, Database& db);

// True when the stored record names exactly this generation and id and the
// context's two digests; false without a record.
[[nodiscard]] bool matches(const JournalRecoveryContext& context, std::int64_t generation, std::string_view recoveryID,
                           Database& db);

}  // namespace JournalRecoveryGeneration
}  // namespace ravo
