// Journal records: any bytes read as a plain pair give entries or a typed
// error, and the replay used by recovery never throws; a sealed pair changed
// in any way gives at most the entries it was sealed with, in order (cutting
// whole entries from the end is the one change the chain cannot see), and
// never a changed base.
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RavoNotesCore/Journal/JournalCodec.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/Text/ChangeSet.h"
#include "RavoNotesCore/Text/DecodingError.h"
#include "sealing_fuzz_support.h"

using namespace ravo;

namespace {

constexpr const char* noteId = "0190f3c2-1a7b-7c3d-9e4f-5a6b7c8d9e0f";

template <class Body>
void allowingTypedFailures(Body&& body) {
  try {
    body();
  } catch (const JournalError&) {
  } catch (const JournalProtectionError&) {
  } catch (const DecodingError&) {
  }
}

struct SealedPair {
  std::string base;
  std::string journal;
  JournalBase baseRecord;
  std::vector<JournalEntry> entries;
};

// A base and three entries sealed once; the random nonces differ between
// runs, which changes nothing the checks rely on.
const SealedPair& sealedPair(const JournalCodec& codec) {
  static const SealedPair pair = [&] {
    SealedPair made;
    made.baseRecord = JournalBase{3, "Title\nbody"};
    made.base = codec.sealRecord(JournalRecords::baseJSON(made.baseRecord), JournalCodec::basePrefix,
                                 JournalCodec::baseDomain());
    const std::string baseDigest = JournalCodec::recordDigest(made.base);
    std::string previous;
    std::string text = made.baseRecord.baseText;
    for (int i = 0; i < 3; ++i) {
      const ChangeSet change({ChangeSet::Section::retain(static_cast<std::int64_t>(text.size())),
                              ChangeSet::Section::replace(0, "+" + std::to_string(i))});
      text = change.apply(text);
      made.entries.push_back(JournalEntry{"tx-" + std::to_string(i), i, change});
      const std::string line =
          codec.sealRecord(JournalRecords::entryJSON(made.entries.back()), JournalCodec::entryPrefix,
                           JournalCodec::entryDomain(baseDigest, i, previous));
      previous = JournalCodec::recordDigest(line);
      made.journal += line + "\n";
    }
    return made;
  }();
  return pair;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  // The first line stands for the base file, the rest for the journal file.
  const std::size_t split = input.find('\n');
  const std::string base = split == std::string::npos ? input : input.substr(0, split);
  const std::string journal = split == std::string::npos ? std::string() : input.substr(split + 1);

  static const JournalCodec plain(noteId, nullptr);
  allowingTypedFailures([&] { (void)plain.readBase(base); });
  allowingTypedFailures([&] { (void)plain.readEntries(journal, "", "fuzz.jsonl"); });
  (void)JournalRecoveryFiles::replayPlainJournal(base, journal);

  static const JournalCodec sealed(noteId, std::make_shared<const SymmetricKey>(fuzzing::fixedKey(9)));
  const SealedPair& pair = sealedPair(sealed);
  const bool changeBase = size > 0 && (data[0] & 0x80) != 0;
  const std::string storedBase = changeBase ? fuzzing::mutate(pair.base, data, size) : pair.base;
  const std::string storedJournal = changeBase ? pair.journal : fuzzing::mutate(pair.journal, data, size);
  allowingTypedFailures([&] {
    const JournalCodec::ReadBase read = sealed.readBase(storedBase);
    if (storedBase != pair.base || !(read.base == pair.baseRecord)) std::abort();
    const std::vector<JournalEntry> entries = sealed.readEntries(storedJournal, read.digest, "fuzz.jsonl");
    if (entries.size() > pair.entries.size()) std::abort();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!(entries[i] == pair.entries[i])) std::abort();
    }
  });
  return 0;
}
