#include "RavoNotesCore/Recovery/JournalQuarantineEligibility.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Journal/JournalCodec.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/Support/FileOperationError.h"

namespace ravo::JournalQuarantineEligibility {
namespace {

struct Candidate {
  std::string name;
  std::string suffix;
};

struct Candidates {
  std::vector<Candidate> journals;  // list order
  std::vector<Candidate> bases;     // list order
  [[nodiscard]] bool isMatchingPair() const {
    return journals.size() == 1 && bases.size() == 1 && journals[0].suffix == bases[0].suffix;
  }
};

// The suffix after "<noteId><kind>", when the name is such a file.
std::optional<std::string> suffixOf(std::string_view name, std::string_view noteId, std::string_view kind) {
  if (name.size() < noteId.size() + kind.size() || !name.starts_with(noteId)) return std::nullopt;
  std::string_view rest = name.substr(noteId.size());
  if (!rest.starts_with(kind)) return std::nullopt;
  rest.remove_prefix(kind.size());
  if (!JournalRecoveryFiles::isUnreplayedJournalSuffix(rest)) return std::nullopt;
  return std::string(rest);
}

Candidates candidatesOf(std::string_view noteId, const std::vector<std::string>& fileNames) {
  Candidates result;
  for (const std::string& name : fileNames) {
    if (auto suffix = suffixOf(name, noteId, ".jsonl")) {
      result.journals.push_back({name, *suffix});
    } else if (auto baseSuffix = suffixOf(name, noteId, ".base")) {
      result.bases.push_back({name, *baseSuffix});
    }
  }
  return result;
}

void requireUsableNoteId(std::string_view noteId) {
  if (!isUsableNoteId(noteId)) throw FileOperationError(FileOperationError::Kind::readInvalidFileName);
}

std::string boundedRead(FileSystem& fs, const std::filesystem::path& path) {
  JournalRecoveryFiles::FileData data = JournalRecoveryFiles::regularFileData(fs, path);
  if (data.bytes) return std::move(*data.bytes);
  if (data.failure == JournalRecoveryFiles::FileData::Failure::tooLarge) {
    throw FileOperationError(FileOperationError::Kind::readTooLarge, path);
  }
  throw FileOperationError(FileOperationError::Kind::readNoSuchFile, path);
}

// The non-empty LF-separated pieces of a journal file, a torn tail included.
std::vector<std::string_view> nonEmptyLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start <= bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start) lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

bool isSealedBase(std::string_view bytes) {
  return bytes.starts_with(JournalCodec::basePrefix);
}

bool isSealedLine(std::string_view line) {
  return line.starts_with(JournalCodec::entryPrefix);
}

// Strict: every record must open in its place of the chain, decode and apply;
// a torn or empty line is no tolerated tail here.
bool verifiesSealed(std::string_view baseBytes, std::string_view journalBytes, const JournalCodec& codec) {
  if (journalBytes.empty() || journalBytes.back() != '\n') return false;
  try {
    const std::string basePlain = codec.openRecord(baseBytes, JournalCodec::basePrefix, JournalCodec::baseDomain());
    std::string text = JournalRecords::decodeBase(basePlain).baseText;
    const std::string baseDigest = JournalCodec::recordDigest(baseBytes);
    std::string previousDigest;
    std::string_view rest = journalBytes.substr(0, journalBytes.size() - 1);
    std::int64_t position = 0;
    std::size_t start = 0;
    while (start <= rest.size()) {
      std::size_t end = rest.find('\n', start);
      if (end == std::string_view::npos) end = rest.size();
      const std::string_view piece = rest.substr(start, end - start);
      if (piece.empty()) return false;
      const std::string plain = codec.openRecord(piece, JournalCodec::entryPrefix,
                                                 JournalCodec::entryDomain(baseDigest, position, previousDigest));
      text = JournalRecords::decodeEntry(plain).changeSet.apply(text);
      previousDigest = JournalCodec::recordDigest(piece);
      ++position;
      start = end + 1;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

Assessment classifyMatchingPair(std::string_view baseBytes, std::string_view journalBytes,
                                std::vector<std::string> names) {
  const std::vector<std::string_view> lines = nonEmptyLines(journalBytes);
  const bool anySealedLine = std::any_of(lines.begin(), lines.end(), isSealedLine);
  if (isSealedBase(baseBytes)) {
    const bool allSealed = std::all_of(lines.begin(), lines.end(), isSealedLine);
    return Assessment::eligibleFor(allSealed ? Reason::damaged : Reason::mixed, std::move(names));
  }
  if (anySealedLine) return Assessment::eligibleFor(Reason::mixed, std::move(names));
  if (JournalRecoveryFiles::replayPlainJournal(baseBytes, journalBytes))
    return Assessment{Assessment::Kind::recoverablePlain};
  return Assessment::eligibleFor(Reason::damaged, std::move(names));
}

Assessment classifySeveral(const Candidates& candidates, const std::map<std::string, std::string>& bytes,
                           std::vector<std::string> names) {
  if (candidates.journals.empty()) return Assessment::eligibleFor(Reason::ambiguous, std::move(names));
  int replaying = 0;
  for (const Candidate& journal : candidates.journals) {
    for (const Candidate& base : candidates.bases) {
      if (!JournalRecoveryFiles::replayPlainJournal(bytes.at(base.name), bytes.at(journal.name))) continue;
      if (++replaying >= 5) return Assessment::eligibleFor(Reason::ambiguous, std::move(names));
    }
  }
  if (replaying == 0) return Assessment::eligibleFor(Reason::ambiguous, std::move(names));
  return Assessment{Assessment::Kind::recoverablePlain};
}

}  // namespace

std::string_view reasonName(Reason reason) {
  switch (reason) {
    case Reason::damaged:
      return "damaged";
    case Reason::mixed:
      return "mixed";
    case Reason::ambiguous:
      return "ambiguous";
  }
  return "damaged";
}

bool isUsableNoteId(std::string_view noteId) {
  return !noteId.empty() && !noteId.starts_with('.') &&
         noteId.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

Assessment assess(std::string_view noteId, const std::filesystem::path& directory, const LockedNoteAccess* access,
                  FileSystem& fs) {
  return assessFiles(noteId, directory, fs.list(directory), access, fs);
}

Assessment assessFiles(std::string_view noteId, const std::filesystem::path& directory,
                       const std::vector<std::string>& fileNames, const LockedNoteAccess* access, FileSystem& fs) {
  requireUsableNoteId(noteId);
  const Candidates candidates = candidatesOf(noteId, fileNames);
  std::vector<std::string> names;
  for (const Candidate& file : candidates.journals) names.push_back(file.name);
  for (const Candidate& file : candidates.bases) names.push_back(file.name);
  std::sort(names.begin(), names.end());
  if (names.empty()) return Assessment{Assessment::Kind::none};

  std::map<std::string, std::string> bytes;
  for (const std::string& name : names) bytes.try_emplace(name, boundedRead(fs, directory / name));

  bool sealed = std::any_of(candidates.bases.begin(), candidates.bases.end(),
                            [&](const Candidate& base) { return isSealedBase(bytes.at(base.name)); });
  for (const Candidate& journal : candidates.journals) {
    for (std::string_view line : nonEmptyLines(bytes.at(journal.name))) sealed = sealed || isSealedLine(line);
  }

  if (sealed) {
    if (!access) return Assessment{Assessment::Kind::requiresKey};
    access->withJournalKey(directory);
    const bool verified = access->withKey([&](const SymmetricKey& key) {
      const JournalCodec codec(std::string(noteId), std::make_shared<const SymmetricKey>(key));
      for (const Candidate& base : candidates.bases) {
        for (const Candidate& journal : candidates.journals) {
          if (verifiesSealed(bytes.at(base.name), bytes.at(journal.name), codec)) return true;
        }
      }
      return false;
    });
    if (verified && candidates.isMatchingPair()) return Assessment{Assessment::Kind::requiresKey};
  }

  if (candidates.isMatchingPair()) {
    return classifyMatchingPair(bytes.at(candidates.bases[0].name), bytes.at(candidates.journals[0].name),
                                std::move(names));
  }
  return classifySeveral(candidates, bytes, std::move(names));
}

Assessment assessMovedAside(std::string_view noteId, const std::filesystem::path& directory,
                            const std::vector<std::string>& fileNames, const LockedNoteAccess* access, FileSystem& fs) {
  requireUsableNoteId(noteId);
  const auto isSetAside = [&](const std::string& name) {
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) return false;
    for (std::string_view kind : {".jsonl", ".base"}) {
      if (auto suffix = suffixOf(name, noteId, kind)) return !suffix->empty();
    }
    return false;
  };
  const std::set<std::string> requested(fileNames.begin(), fileNames.end());
  if (fileNames.empty() || requested.size() != fileNames.size() ||
      !std::all_of(fileNames.begin(), fileNames.end(), isSetAside)) {
    throw FileOperationError(FileOperationError::Kind::readInvalidFileName);
  }
  std::set<std::string> present;
  for (std::string& name : fs.list(directory)) {
    if (isSetAside(name)) present.insert(std::move(name));
  }
  if (present != requested) throw FileOperationError(FileOperationError::Kind::readUnknown);
  return assessFiles(noteId, directory, fileNames, access, fs);
}

}  // namespace ravo::JournalQuarantineEligibility
