#include "RavoNotesCore/Recovery/JournalRecoveryScan.h"

#include <algorithm>
#include <map>
#include <memory>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Journal/EditJournal.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/Text/DecodingError.h"

namespace ravo::JournalRecoveryScan {
namespace {

using Eligibility = JournalQuarantineEligibility::Assessment;

constexpr std::string_view markerPrefixes[] = {".retirement-", ".discard-", ".variant-confirm-", ".variant-aborted-"};

bool isMarkerName(std::string_view name) {
  return std::any_of(std::begin(markerPrefixes), std::end(markerPrefixes),
                     [&](std::string_view prefix) { return name.starts_with(prefix); });
}

bool holdsPathBreaker(std::string_view text) {
  return text.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
}

Source sourceOf(bool exists, bool live) {
  if (live) return Source::liveSession;
  return exists ? Source::existing : Source::missing;
}

bool isWellFormed(const Group& group) {
  if (group.sourceID.empty() || group.sourceID.starts_with('.') || holdsPathBreaker(group.sourceID)) return false;
  std::set<std::string> seen;
  for (const File& file : group.files) {
    if (!seen.insert(file.name).second || holdsPathBreaker(file.name)) return false;
    const std::optional<SplitName> split = splitName(file.name);
    if (!split || split->noteId != group.sourceID || split->suffix != file.suffix || split->kind != file.kind) {
      return false;
    }
  }
  return true;
}

// Collects what one group's evaluation finds, and finishes it.
class EvaluationBuilder {
 public:
  explicit EvaluationBuilder(const Group& group) {
    result_.sourceID = group.sourceID;
    result_.sourceExists = group.sourceExists;
    result_.hasLiveSession = group.hasLiveSession;
  }
  void block(Blocker blocker) {
    if (std::find(result_.blockers.begin(), result_.blockers.end(), blocker) == result_.blockers.end()) {
      result_.blockers.push_back(blocker);
    }
  }
  void dispose(Disposition disposition) { result_.disposition = std::move(disposition); }
  void setMarkers(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    result_.markerNames = std::move(names);
  }
  [[nodiscard]] Evaluation finish() {
    if (!result_.blockers.empty()) result_.disposition = Disposition{};
    return std::move(result_);
  }

 private:
  Evaluation result_;
};

Disposition dispositionOf(Disposition::Kind kind, std::string suffix = {}) {
  Disposition disposition;
  disposition.kind = kind;
  disposition.suffix = std::move(suffix);
  return disposition;
}

Blocker keyBlockerFor(Protection protection) {
  return protection == Protection::unprotected || protection == Protection::waitingForSyncKey
             ? Blocker::waitingForSyncKey
             : Blocker::unlockRequired;
}

struct Context {
  const std::filesystem::path& directory;
  Protection protection;
  const LockedNoteAccess* access;
  FileSystem& fs;
};

// Step of a lone base: read, decide sealed or plain, open and read it.
void evaluateLoneBase(const Group& group, const File& file, bool keyMayBeUsed, const Context& context,
                      EvaluationBuilder& builder) {
  const JournalRecoveryFiles::FileData data = [&] {
    try {
      return JournalRecoveryFiles::regularFileData(context.fs, context.directory / file.name);
    } catch (const std::exception&) {
      return JournalRecoveryFiles::FileData{};
    }
  }();
  if (!data.bytes) return builder.block(Blocker::unavailable);

  std::shared_ptr<const SymmetricKey> key;
  if (data.bytes->starts_with(JournalCodec::basePrefix)) {
    if (!context.access || !keyMayBeUsed) return builder.block(keyBlockerFor(context.protection));
    try {
      context.access->withJournalKey(context.directory);
      key =
          context.access->withKey([](const SymmetricKey& held) { return std::make_shared<const SymmetricKey>(held); });
    } catch (const std::exception&) {
      return builder.block(Blocker::unavailable);
    }
  }
  try {
    auto journal = EditJournal::openForRecovery(context.directory, group.sourceID, file.suffix, key,
                                                /*baseOnly=*/true, std::nullopt, &context.fs);
    if (!journal->base()) return builder.block(Blocker::unavailable);
    builder.dispose(dispositionOf(Disposition::Kind::loneBase, file.suffix));
  } catch (const DecodingError&) {
    Disposition damaged = dispositionOf(Disposition::Kind::quarantine);
    damaged.names = {file.name};
    builder.dispose(std::move(damaged));
  } catch (const JournalProtectionError& error) {
    if (error.kind != JournalProtectionError::Kind::authenticationFailed) return builder.block(Blocker::unavailable);
    Disposition damaged = dispositionOf(Disposition::Kind::quarantine);
    damaged.names = {file.name};
    builder.dispose(std::move(damaged));
  } catch (const std::exception&) {
    builder.block(Blocker::unavailable);
  }
}

// Pairs the non-empty files: exactly one journal and one base with equal
// suffixes make a single pair.
std::optional<std::string> singlePairSuffix(const std::vector<const File*>& files) {
  std::vector<const File*> journals;
  std::vector<const File*> bases;
  for (const File* file : files) (file->kind == File::Kind::journal ? journals : bases).push_back(file);
  if (journals.size() == 1 && bases.size() == 1 && journals[0]->suffix == bases[0]->suffix) return journals[0]->suffix;
  return std::nullopt;
}

Evaluation evaluate(const Group& group, const std::vector<std::string>& markers, const Context& context,
                    const std::set<std::string>& dirtyLiveSessionIDs) {
  EvaluationBuilder builder(group);
  if (!isWellFormed(group)) {
    builder.block(Blocker::unavailable);
    return builder.finish();
  }

  // Markers of this note.
  const std::string id = idDigest(group.sourceID);
  std::set<std::string> names = {".variant-confirm-" + id + ".json", ".variant-aborted-" + id + ".json"};
  for (const File& file : group.files) {
    const std::string digest = suffixDigest(group.sourceID, file.suffix);
    names.insert(".retirement-" + digest + ".json");
    names.insert(".discard-" + digest + ".json");
  }
  std::vector<std::string> owned;
  for (const std::string& marker : markers) {
    if (names.contains(marker)) owned.push_back(marker);
  }
  builder.setMarkers(owned);

  if (!owned.empty()) builder.block(Blocker::pendingMarker);
  if (group.hasLiveSession) builder.block(Blocker::activeSession);
  if (dirtyLiveSessionIDs.contains(group.sourceID) && !group.sourceExists) {
    if (context.protection == Protection::waitingForSyncKey) builder.block(Blocker::waitingForSyncKey);
    if (context.protection == Protection::locked) builder.block(Blocker::unlockRequired);
  }

  const bool hasSetAside =
      std::any_of(group.files.begin(), group.files.end(), [](const File& file) { return !file.suffix.empty(); });
  const bool hasCurrentJournal = std::any_of(group.files.begin(), group.files.end(), [](const File& file) {
    return file.kind == File::Kind::journal && file.suffix.empty();
  });
  auto finish = [&] {
    if (group.sourceExists && hasSetAside && hasCurrentJournal) builder.block(Blocker::ambiguous);
    return builder.finish();
  };

  std::vector<const File*> nonEmpty;
  for (const File& file : group.files) {
    std::optional<FileStatus> status;
    try {
      status = context.fs.status(context.directory / file.name, /*follow=*/false);
    } catch (const std::exception&) {
    }
    if (!status || !status->isRegular()) {
      builder.block(Blocker::unavailable);
      return finish();
    }
    if (status->size > 0) nonEmpty.push_back(&file);
  }
  if (nonEmpty.empty()) return finish();

  const bool nonEmptySetAside =
      std::any_of(nonEmpty.begin(), nonEmpty.end(), [](const File* file) { return !file->suffix.empty(); });
  if (!nonEmptySetAside && group.sourceExists) return finish();
  const bool existingWithSetAside = group.sourceExists && nonEmptySetAside;

  bool keyMayBeUsed = false;
  if (context.protection == Protection::unlocked) {
    keyMayBeUsed = true;
    if (!context.access) builder.block(Blocker::unlockRequired);
  } else if (!group.sourceExists) {
    if (context.protection == Protection::locked) builder.block(Blocker::unlockRequired);
    if (context.protection == Protection::waitingForSyncKey) builder.block(Blocker::waitingForSyncKey);
  }

  if (nonEmpty.size() == 1 && nonEmpty[0]->kind == File::Kind::base) {
    evaluateLoneBase(group, *nonEmpty[0], keyMayBeUsed, context, builder);
    return finish();
  }

  Eligibility assessment;
  try {
    assessment = JournalQuarantineEligibility::assess(group.sourceID, context.directory, context.access, context.fs);
  } catch (const std::exception&) {
    builder.block(Blocker::unavailable);
    return finish();
  }
  const std::optional<std::string> pairSuffix = singlePairSuffix(nonEmpty);
  switch (assessment.kind) {
    case Eligibility::Kind::none:
      break;
    case Eligibility::Kind::eligible: {
      Disposition quarantine = dispositionOf(Disposition::Kind::quarantine);
      quarantine.reason = assessment.reason;
      quarantine.names = assessment.names;
      builder.dispose(std::move(quarantine));
      break;
    }
    case Eligibility::Kind::requiresKey:
      if (!context.access || !keyMayBeUsed) {
        builder.block(keyBlockerFor(context.protection));
      } else if (!pairSuffix) {
        builder.block(Blocker::unavailable);
      } else {
        builder.dispose(existingWithSetAside ? dispositionOf(Disposition::Kind::existingMovedAside)
                                             : dispositionOf(Disposition::Kind::single, *pairSuffix));
      }
      break;
    case Eligibility::Kind::recoverablePlain:
      if (context.protection == Protection::waitingForSyncKey) builder.block(Blocker::waitingForSyncKey);
      if (context.protection == Protection::locked) builder.block(Blocker::unlockRequired);
      if (existingWithSetAside) {
        builder.dispose(dispositionOf(Disposition::Kind::existingMovedAside));
      } else if (pairSuffix) {
        builder.dispose(dispositionOf(Disposition::Kind::single, *pairSuffix));
      } else {
        builder.dispose(dispositionOf(Disposition::Kind::variants));
      }
      break;
  }
  return finish();
}

}  // namespace

std::string_view blockerName(Blocker blocker) {
  switch (blocker) {
    case Blocker::unlockRequired:
      return "unlockRequired";
    case Blocker::waitingForSyncKey:
      return "waitingForSyncKey";
    case Blocker::activeSession:
      return "activeSession";
    case Blocker::unavailable:
      return "unavailable";
    case Blocker::ambiguous:
      return "ambiguous";
    case Blocker::pendingMarker:
      return "pendingMarker";
  }
  return "unavailable";
}

Source Group::source() const {
  return sourceOf(sourceExists, hasLiveSession);
}

Source Evaluation::source() const {
  return sourceOf(sourceExists, hasLiveSession);
}

std::optional<SplitName> splitName(std::string_view name) {
  SplitName split;
  std::size_t at = name.find(".jsonl");
  std::size_t length = 6;
  if (at == std::string_view::npos) {
    at = name.find(".base");
    length = 5;
    split.kind = File::Kind::base;
  }
  if (at == std::string_view::npos || at == 0) return std::nullopt;
  split.noteId = std::string(name.substr(0, at));
  split.suffix = std::string(name.substr(at + length));
  if (!JournalRecoveryFiles::isUnreplayedJournalSuffix(split.suffix)) return std::nullopt;
  return split;
}

std::string idDigest(std::string_view noteId) {
  return crypto::sha256Hex(noteId);
}

std::string suffixDigest(std::string_view noteId, std::string_view suffix) {
  std::string text(noteId);
  text.push_back('\0');
  text.append(suffix);
  return crypto::sha256Hex(text);
}

Snapshot inventory(const std::filesystem::path& directory, const std::set<std::string>& existingNoteIDs,
                   const std::set<std::string>& liveSessionIDs, FileSystem& fs) {
  std::vector<std::string> names = fs.list(directory);
  // Byte order of UTF-8 is the order of the scalar values.
  std::sort(names.begin(), names.end());
  Snapshot snapshot;
  std::map<std::string, std::vector<File>> files;
  for (const std::string& name : names) {
    if (isMarkerName(name)) snapshot.markers.push_back(name);
    if (name.starts_with('.')) continue;
    if (std::optional<SplitName> split = splitName(name)) {
      files[split->noteId].push_back(File{name, split->kind, split->suffix});
    }
  }
  for (const std::string& id : liveSessionIDs) files.try_emplace(id);
  for (auto& [id, list] : files) {
    snapshot.groups.push_back(Group{id, existingNoteIDs.contains(id), liveSessionIDs.contains(id), std::move(list)});
  }
  return snapshot;
}

Classification classify(const Snapshot& snapshot, const std::filesystem::path& directory, Protection protection,
                        const LockedNoteAccess* access, const std::set<std::string>& dirtyLiveSessionIDs,
                        FileSystem& fs) {
  const Context context{directory, protection, access, fs};
  Classification classification;
  for (const Group& group : snapshot.groups) {
    try {
      classification.groups.push_back(evaluate(group, snapshot.markers, context, dirtyLiveSessionIDs));
    } catch (const std::exception&) {
      // Only allocation can fail here; the group is then left unjudged.
      Evaluation failed;
      failed.sourceID = group.sourceID;
      failed.sourceExists = group.sourceExists;
      failed.hasLiveSession = group.hasLiveSession;
      failed.blockers = {Blocker::unavailable};
      classification.groups.push_back(std::move(failed));
    }
  }
  return classification;
}

}  // namespace ravo::JournalRecoveryScan
