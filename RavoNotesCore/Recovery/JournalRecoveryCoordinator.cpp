#include "RavoNotesCore/Recovery/JournalRecoveryCoordinator.h"

#include <algorithm>
#include <map>

#include "RavoNotesCore/Database/Database.h"
#include "RavoNotesCore/Journal/JournalCodec.h"
#include "RavoNotesCore/Journal/JournalRecoveryFiles.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Recovery/JournalQuarantine.h"
#include "RavoNotesCore/Recovery/JournalQuarantineEligibility.h"
#include "RavoNotesCore/Recovery/JournalRecoveryScan.h"
#include "RavoNotesCore/Recovery/RecoveryMarkers.h"
#include "RavoNotesCore/Session/NoteSessionRegistry.h"
#include "RavoNotesCore/Store/RecoveryNotes.h"

namespace ravo::JournalRecoveryCoordinator {
namespace {

using JournalRecoveryScan::Blocker;
using JournalRecoveryScan::Disposition;
using JournalRecoveryScan::Protection;
using Eligibility = JournalQuarantineEligibility::Assessment;

bool has(const std::vector<Blocker>& blockers, Blocker blocker) {
  return std::find(blockers.begin(), blockers.end(), blocker) != blockers.end();
}

bool isProtectionWithoutPassword(Protection protection) {
  return protection == Protection::unprotected || protection == Protection::waitingForSyncKey;
}

// Working state of one call.
class Run {
 public:
  Run(const NoteStore& store, const LockedNoteAccess* access, const Options& options, FileSystem& fs)
      : store_(store), access_(access), options_(options), fs_(fs), journal_(store.paths().journal()) {}

  Report run() {
    live_ = options_.liveSessionIDs;
    live_.merge(NoteSessionRegistry::liveSessionIDs(journal_));
    protection_ = protection();
    try {
      (void)JournalVariantRecovery::finishPending(store_, access_, live_, fs_);
    } catch (const std::exception&) {
      // A marker that cannot be finished now stays for the next launch; the
      // scan below still reports its note's files.
    }
    finishRetirements();
    const std::set<std::string> existing = store_.db().pool()->read([](Database& db) {
      const std::vector<std::string> ids = db.fetchValues<std::string>("SELECT id FROM note");
      return std::set<std::string>(ids.begin(), ids.end());
    });
    const JournalRecoveryScan::Snapshot snapshot = JournalRecoveryScan::inventory(journal_, existing, live_, fs_);
    for (const JournalRecoveryScan::Group& group : snapshot.groups) groups_[group.sourceID] = &group;
    const JournalRecoveryScan::Classification classification =
        JournalRecoveryScan::classify(snapshot, journal_, protection_, access_, options_.dirtyLiveSessionIDs, fs_);

    std::set<std::string> aborted;
    const std::set<std::string> markers(snapshot.markers.begin(), snapshot.markers.end());
    auto noteAborted = [&](const std::string& id) {
      if (markers.contains(RecoveryMarkers::abortedName(id))) aborted.insert(id);
    };
    for (const std::string& id : existing) noteAborted(id);
    for (const JournalRecoveryScan::Group& group : snapshot.groups) noteAborted(group.sourceID);

    for (const JournalRecoveryScan::Evaluation& evaluation : classification.groups) {
      if (aborted.contains(evaluation.sourceID)) continue;
      evaluate(evaluation);
    }
    for (const std::string& id : aborted) recoverAborted(id);
    replayFailures();
    // Set-aside sources left over from an earlier variant recovery of a note
    // that exists again; not those of a recovery reported now, which wait for
    // the user's confirmation.
    std::set<std::string> recoveredNow;
    for (const Variants& variants : report_.variants) recoveredNow.insert(variants.sourceID);
    for (const JournalRecoveryScan::Group& group : snapshot.groups) {
      if (!group.sourceExists || recoveredNow.contains(group.sourceID)) continue;
      try {
        const std::vector<std::string> leftovers =
            JournalVariantRecovery::restoredSourceLeftovers(group.sourceID, store_, fs_);
        candidates_.insert(leftovers.begin(), leftovers.end());
      } catch (const std::exception&) {
      }
    }
    for (const std::string& marker : snapshot.markers) {
      try {
        (void)JournalQuarantine::inspectMarker(store_, marker, fs_);
        report_.markerMoves.push_back(marker);
      } catch (const std::exception&) {
      }
    }
    report_.quarantineFiles.assign(candidates_.begin(), candidates_.end());
    report_.failedSourceIDs.assign(failed_.begin(), failed_.end());
    return std::move(report_);
  }

 private:
  Protection protection() {
    if (access_) return Protection::unlocked;
    if (NotePrivacy(store_).hasPassword()) return Protection::locked;
    return RecoveryNotes(store_).canRecoverMissingJournalPlain() ? Protection::unprotected
                                                                 : Protection::waitingForSyncKey;
  }

  KeyState keyStateForProtection() const {
    return isProtectionWithoutPassword(protection_) ? KeyState::waitingForSyncKey : KeyState::unlockRequired;
  }

  void fail(const std::string& id) { failed_.insert(id); }

  static bool isVariantKeyError(const std::exception& error) {
    const auto* failure = dynamic_cast<const JournalVariantRecovery::Failure*>(&error);
    return failure && failure->kind == JournalVariantRecovery::Failure::Kind::requiresKey;
  }

  static bool isKeyError(const std::exception& error) {
    const auto* protectionError = dynamic_cast<const JournalProtectionError*>(&error);
    return (protectionError && protectionError->kind == JournalProtectionError::Kind::keyRequired) ||
           isVariantKeyError(error);
  }

  void addVariants(const std::string& id, JournalVariantRecovery::Result result) {
    report_.variants.push_back(Variants{id, std::move(result.notes), std::move(result.retirement)});
  }

  // The files an aborted variant retirement kept: recovered again as
  // variants of the note, or offered to the quarantine when that fails.
  void recoverAborted(const std::string& id) {
    std::vector<std::string> files;
    try {
      files = JournalVariantRecovery::abortedSourceFiles(id, store_, fs_);
      if (files.empty()) {
        JournalVariantRecovery::clearResolvedAbortedSourceFiles(id, store_, fs_);
        return;
      }
    } catch (const std::exception&) {
      fail(id);
      return;
    }
    if (live_.contains(id)) return;
    try {
      addVariants(id, JournalVariantRecovery::recoverAborted(id, store_, access_, fs_));
      return;
    } catch (const std::exception& error) {
      if (isVariantKeyError(error)) {
        report_.keyState = keyStateForProtection();
        return;
      }
    }
    try {
      const Eligibility assessment = JournalQuarantineEligibility::assess(id, journal_, access_, fs_);
      const bool within = std::all_of(assessment.names.begin(), assessment.names.end(), [&](const std::string& name) {
        return std::find(files.begin(), files.end(), name) != files.end();
      });
      if (assessment.kind == Eligibility::Kind::eligible && within) {
        candidates_.insert(assessment.names.begin(), assessment.names.end());
        return;
      }
    } catch (const std::exception&) {
    }
    fail(id);
  }

  void finishRetirements() {
    try {
      (void)MissingJournalRecovery::finishRetirements(journal_, store_, access_, live_, fs_);
    } catch (const JournalProtectionError& error) {
      if (error.kind == JournalProtectionError::Kind::keyRequired) {
        report_.keyState = keyStateForProtection();
      } else {
        report_.hasUncommittedRecovery = true;
      }
    } catch (const std::exception&) {
      report_.hasUncommittedRecovery = true;
    }
  }

  // Sealed files of a missing note that no key here can open, offered for
  // moving aside. False when a file could not be read (the note failed).
  bool offerSealedFiles(const JournalRecoveryScan::Evaluation& evaluation) {
    const auto found = groups_.find(evaluation.sourceID);
    if (found == groups_.end()) return true;
    bool anySealed = false;
    bool allAcceptable = true;
    for (const JournalRecoveryScan::File& file : found->second->files) {
      JournalRecoveryFiles::FileData data;
      try {
        data = JournalRecoveryFiles::regularFileData(fs_, journal_ / file.name);
      } catch (const std::exception&) {
      }
      if (!data.bytes) return false;
      bool sealed = false;
      if (file.kind == JournalRecoveryScan::File::Kind::base) {
        sealed = data.bytes->starts_with(JournalCodec::basePrefix);
      } else {
        const std::vector<std::string_view> lines = nonEmptyLines(*data.bytes);
        sealed = !lines.empty() && std::all_of(lines.begin(), lines.end(), [](std::string_view line) {
          return line.starts_with(JournalCodec::entryPrefix);
        });
        if (!sealed && !data.bytes->empty()) allAcceptable = false;
      }
      if (file.kind == JournalRecoveryScan::File::Kind::base && !sealed) allAcceptable = false;
      anySealed = anySealed || sealed;
    }
    if (allAcceptable && anySealed) {
      for (const JournalRecoveryScan::File& file : found->second->files) {
        candidates_.insert(file.name);
        report_.keyUnavailableFiles.push_back(file.name);
      }
    }
    return true;
  }

  static std::vector<std::string_view> nonEmptyLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
      std::size_t end = bytes.find('\n', start);
      if (end == std::string_view::npos) end = bytes.size();
      if (end > start) lines.push_back(bytes.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }

  // Set-aside pairs of an existing note: replayed into variant notes, or,
  // when that fails, offered to the quarantine.
  void movedAside(const JournalRecoveryScan::Evaluation& evaluation) {
    try {
      addVariants(evaluation.sourceID,
                  JournalVariantRecovery::recoverMovedAside(evaluation.sourceID, store_, access_, fs_));
      return;
    } catch (const std::exception& error) {
      if (isVariantKeyError(error)) {
        report_.keyState = keyStateForProtection();
        report_.hasUncommittedRecovery = true;
        return;
      }
    }
    report_.hasUncommittedRecovery = true;
    std::vector<std::string> names;
    for (const JournalRecoveryScan::File& file : groups_.at(evaluation.sourceID)->files) {
      if (!file.suffix.empty()) names.push_back(file.name);
    }
    try {
      const Eligibility assessment =
          JournalQuarantineEligibility::assessMovedAside(evaluation.sourceID, journal_, names, access_, fs_);
      if (assessment.kind == Eligibility::Kind::eligible) {
        candidates_.insert(assessment.names.begin(), assessment.names.end());
      } else if (assessment.kind == Eligibility::Kind::requiresKey) {
        report_.keyState = keyStateForProtection();
      } else {
        fail(evaluation.sourceID);
      }
    } catch (const std::exception&) {
      fail(evaluation.sourceID);
    }
  }

  void dispose(const JournalRecoveryScan::Evaluation& evaluation) {
    const Disposition& disposition = evaluation.disposition;
    const std::string& id = evaluation.sourceID;
    try {
      switch (disposition.kind) {
        case Disposition::Kind::none:
          return;
        case Disposition::Kind::single: {
          MissingJournalRecovery::RecoveredJournal recovered =
              MissingJournalRecovery::recover(id, journal_, disposition.suffix, store_, access_, std::nullopt, fs_);
          report_.singles.push_back(
              Single{id, disposition.suffix, std::move(recovered.note), std::move(recovered.retirement)});
          return;
        }
        case Disposition::Kind::loneBase:
          MissingJournalRecovery::recoverLoneBase(id, disposition.suffix, journal_, store_, access_, fs_);
          return;
        case Disposition::Kind::quarantine:
          candidates_.insert(disposition.names.begin(), disposition.names.end());
          report_.hasUncommittedRecovery = true;
          return;
        case Disposition::Kind::variants: {
          JournalVariantRecovery::Result result = JournalVariantRecovery::recover(id, store_, access_, fs_);
          const std::vector<std::string> used = result.sourceNames();
          const auto found = groups_.find(id);
          if (found != groups_.end() && std::any_of(found->second->files.begin(), found->second->files.end(),
                                                    [&](const JournalRecoveryScan::File& file) {
                                                      return std::find(used.begin(), used.end(), file.name) ==
                                                             used.end();
                                                    })) {
            report_.hasUncommittedRecovery = true;
          }
          addVariants(id, std::move(result));
          return;
        }
        case Disposition::Kind::existingMovedAside:
          addVariants(id, JournalVariantRecovery::recoverMovedAside(id, store_, access_, fs_));
          return;
      }
    } catch (const std::exception& error) {
      if (isKeyError(error)) {
        report_.keyState = keyStateForProtection();
      } else {
        fail(id);
      }
      report_.hasUncommittedRecovery = true;
    }
  }

  void evaluate(const JournalRecoveryScan::Evaluation& evaluation) {
    const std::vector<Blocker>& blockers = evaluation.blockers;
    const std::string& id = evaluation.sourceID;
    if (!evaluation.markerNames.empty() &&
        std::all_of(evaluation.markerNames.begin(), evaluation.markerNames.end(), [](const std::string& name) {
          return name.starts_with(RecoveryMarkers::confirmPrefix) || name.starts_with(RecoveryMarkers::abortedPrefix);
        })) {
      return;
    }
    if (has(blockers, Blocker::unlockRequired)) report_.keyState = KeyState::unlockRequired;
    if (has(blockers, Blocker::waitingForSyncKey) && !report_.keyState) report_.keyState = KeyState::waitingForSyncKey;

    if (options_.allowSealedMoveAside && !access_ && isProtectionWithoutPassword(protection_) &&
        !evaluation.sourceExists && !evaluation.hasLiveSession && has(blockers, Blocker::waitingForSyncKey)) {
      if (!offerSealedFiles(evaluation)) fail(id);
    }
    if (has(blockers, Blocker::activeSession) && !evaluation.sourceExists) {
      const auto found = groups_.find(id);
      if (options_.dirtyLiveSessionIDs.contains(id) || (found != groups_.end() && !found->second->files.empty())) {
        report_.hasUncommittedRecovery = true;
      }
      return;
    }
    if (has(blockers, Blocker::pendingMarker)) return;
    if (has(blockers, Blocker::unavailable)) {
      fail(id);
      if (!evaluation.sourceExists) report_.hasUncommittedRecovery = true;
      return;
    }
    if (!evaluation.sourceExists) {
      if (!blockers.empty()) {
        report_.hasUncommittedRecovery = true;
      } else {
        dispose(evaluation);
      }
      return;
    }
    if (evaluation.hasLiveSession) {
      if (blockers.empty()) dispose(evaluation);
      return;
    }
    const auto found = groups_.find(id);
    const bool setAside = found != groups_.end() &&
                          std::any_of(found->second->files.begin(), found->second->files.end(),
                                      [](const JournalRecoveryScan::File& file) { return !file.suffix.empty(); });
    if (setAside && !has(blockers, Blocker::unlockRequired) && !has(blockers, Blocker::waitingForSyncKey)) {
      movedAside(evaluation);
      return;
    }
    if (blockers.empty()) dispose(evaluation);
  }

  void replayFailures() {
    for (const std::string& id : options_.existingReplayFailureIDs) {
      if (live_.contains(id)) {
        fail(id);
        report_.hasUncommittedRecovery = true;
        continue;
      }
      try {
        const Eligibility assessment =
            JournalQuarantineEligibility::assessFiles(id, journal_, fs_.list(journal_), access_, fs_);
        switch (assessment.kind) {
          case Eligibility::Kind::none:
            continue;
          case Eligibility::Kind::recoverablePlain:
            fail(id);
            break;
          case Eligibility::Kind::requiresKey:
            if (access_) {
              fail(id);
            } else {
              report_.keyState = keyStateForProtection();
            }
            break;
          case Eligibility::Kind::eligible:
            candidates_.insert(assessment.names.begin(), assessment.names.end());
            break;
        }
      } catch (const std::exception&) {
        fail(id);
      }
      report_.hasUncommittedRecovery = true;
    }
  }

  const NoteStore& store_;
  const LockedNoteAccess* access_;
  const Options& options_;
  FileSystem& fs_;
  const std::filesystem::path journal_;

  std::set<std::string> live_;
  Protection protection_ = Protection::unprotected;
  std::map<std::string, const JournalRecoveryScan::Group*> groups_;
  std::set<std::string> candidates_;
  std::set<std::string> failed_;
  Report report_;
};

}  // namespace

Report recover(const NoteStore& store, const LockedNoteAccess* access, const Options& options, FileSystem& fs) {
  return Run(store, access, options, fs).run();
}

}  // namespace ravo::JournalRecoveryCoordinator
