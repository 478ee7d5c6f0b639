#pragma once
// Bytes of journal and base files, plain and sealed, for recovery tests.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Journal/JournalCodec.h"
#include "RavoNotesCore/Journal/JournalRecords.h"
#include "RavoNotesCore/Support/FileSystem.h"

namespace ravo::testing {

inline std::string plainBase(const std::string& text, std::int64_t revision = 1) {
  return JournalRecords::baseJSON(JournalBase{revision, text});
}

// An entry that appends `tail` to a text of `length` bytes (ASCII).
inline JournalEntry appending(std::size_t length, const std::string& tail, int n = 0) {
  return JournalEntry{
      "tx-" + std::to_string(n), 1,
      ChangeSet({ChangeSet::Section::retain(static_cast<std::int64_t>(length)), ChangeSet::Section::replace(0, tail)})};
}

// A plain journal appending each tail in turn to `text`.
inline std::string plainJournal(std::string text, const std::vector<std::string>& tails) {
  std::string bytes;
  int n = 0;
  for (const std::string& tail : tails) {
    bytes += JournalRecords::entryJSON(appending(text.size(), tail, n++)) + "\n";
    text += tail;
  }
  return bytes;
}

struct SealedPair {
  std::string base;
  std::string journal;
};

// Records that look sealed but open under no key.
inline SealedPair unopenablePair() {
  return SealedPair{"QJB1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "QJE1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\n"};
}

// A pair sealed under `key`; none where this build cannot seal.
inline std::optional<SealedPair> sealedPair(const std::string& noteId, const SymmetricKey& key, std::string text,
                                            const std::vector<std::string>& tails) {
  const JournalCodec codec(noteId, std::make_shared<const SymmetricKey>(key));
  SealedPair pair;
  try {
    (void)codec.sealRecord("{}", JournalCodec::basePrefix, JournalCodec::baseDomain());
  } catch (const std::exception&) {
    return std::nullopt;
  }
  pair.base = codec.sealRecord(plainBase(text), JournalCodec::basePrefix, JournalCodec::baseDomain());
  const std::string baseDigest = JournalCodec::recordDigest(pair.base);
  std::string previous;
  std::int64_t position = 0;
  for (const std::string& tail : tails) {
    const std::string line =
        codec.sealRecord(JournalRecords::entryJSON(appending(text.size(), tail, static_cast<int>(position))),
                         JournalCodec::entryPrefix, JournalCodec::entryDomain(baseDigest, position, previous));
    pair.journal += line + "\n";
    previous = JournalCodec::recordDigest(line);
    text += tail;
    ++position;
  }
  return pair;
}

inline void put(FileSystem& fs, const std::filesystem::path& path, std::string_view bytes) {
  auto file = fs.open(path, FileSystem::OpenMode::createOrTruncate);
  file->write(bytes);
  file->sync();
  file->close();
}

}  // namespace ravo::testing

namespace ravo::testing {

// The kind of the error `call` throws as `E`; fails the test for anything else.
template <class E, class Call>
std::optional<typename E::Kind> kindThrown(Call call) {
  try {
    call();
  } catch (const E& error) {
    return error.kind;
  } catch (const std::exception& error) {
    ADD_FAILURE() << "unexpected error: " << error.what();
  }
  return std::nullopt;
}

}  // namespace ravo::testing
