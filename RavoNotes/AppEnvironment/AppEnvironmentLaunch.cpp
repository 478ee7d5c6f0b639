// The repairs of what an earlier run left half done, run once per launch
// inside construction. None can fail the launch: each logs its failure and
// what it could not repair waits on disk for the next launch.
#include "RavoNotes/AppEnvironment/AppEnvironment.h"
#include "RavoNotes/AppEnvironment/PrivacyErrorCode.h"
#include "RavoNotes/AppEnvironment/internal/EnvironmentLog.h"
#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"

namespace ravo {

using internal::environmentLog;

void AppEnvironment::runLaunchSteps() {
  recoverAttachments();
  launchSteps_.push_back(LaunchStep::attachments);
  replayJournals(false);
  launchSteps_.push_back(LaunchStep::journals);
  // This build records no voice captures, so none can be left unfinished.
  launchSteps_.push_back(LaunchStep::voiceRecordings);
  launchSteps_.push_back(LaunchStep::privacyCleanup);
  finishPrivacyCleanup();
}

void AppEnvironment::recoverAttachments() {
  try {
    const AttachmentFiles::Recovery counts = AttachmentFiles(paths_, database_).recover();
    if (counts == AttachmentFiles::Recovery{}) return;
    environmentLog().notice("attachment recovery: " + std::to_string(counts.installed) + " installed, " +
                            std::to_string(counts.discarded) + " discarded, " + std::to_string(counts.skipped) +
                            " skipped (locked), " + std::to_string(counts.failedRenames) + " renames and " +
                            std::to_string(counts.failedCopies) + " copies failed");
  } catch (const std::exception& error) {
    environmentLog().error(std::string("attachment recovery failed: ") + error.what());
  }
}

void AppEnvironment::finishPrivacyCleanup() {
  try {
    NotePrivacy(store_).finishPendingCleanup();
    privacyCleanupAtLaunch_.reset();
  } catch (const std::exception& error) {
    const auto* privacy = dynamic_cast<const NotePrivacyError*>(&error);
    if (privacy != nullptr && privacy->kind == NotePrivacyError::Kind::cleanupPending) {
      privacyCleanupAtLaunch_ = "pending";
      environmentLog().notice("privacy cleanup still pending at launch");
    } else {
      privacyCleanupAtLaunch_ = privacyErrorCode(error);
      environmentLog().error("privacy cleanup failed at launch: " + *privacyCleanupAtLaunch_);
    }
  }
}

}  // namespace ravo
