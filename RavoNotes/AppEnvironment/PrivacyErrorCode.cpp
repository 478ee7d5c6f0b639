#include "RavoNotes/AppEnvironment/PrivacyErrorCode.h"

#include "RavoNotesCore/Attachments/AttachmentSourceGuard.h"
#include "RavoNotesCore/Crypto/CryptoError.h"
#include "RavoNotesCore/Journal/JournalVariantMarkers.h"
#include "RavoNotesCore/LockedNotes/NotePrivacy.h"
#include "RavoNotesCore/Model/StoreError.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"

namespace ravo {
namespace {

std::string caseName(NotePrivacyError::Kind kind) {
  switch (kind) {
    case NotePrivacyError::Kind::attachmentMissing:
      return "attachmentMissing";
    case NotePrivacyError::Kind::passwordAlreadySet:
      return "passwordAlreadySet";
    case NotePrivacyError::Kind::passwordNotSet:
      return "passwordNotSet";
    case NotePrivacyError::Kind::accessRevoked:
      return "accessRevoked";
    case NotePrivacyError::Kind::pendingEdits:
      return "pendingEdits";
    case NotePrivacyError::Kind::pendingAttachments:
      return "pendingAttachments";
    case NotePrivacyError::Kind::cleanupPending:
      return "cleanupPending";
    case NotePrivacyError::Kind::invalidPayload:
      return "invalidPayload";
    case NotePrivacyError::Kind::attachmentTooLarge:
      return "attachmentTooLarge";
  }
  return "other";
}

std::string caseName(CryptoError::Kind kind) {
  switch (kind) {
    case CryptoError::Kind::wrongPassword:
      return "wrongPassword";
    case CryptoError::Kind::tampered:
      return "tampered";
    case CryptoError::Kind::truncated:
      return "truncated";
    case CryptoError::Kind::malformed:
      return "malformed";
    case CryptoError::Kind::keyDerivationFailed:
      return "keyDerivationFailed";
    case CryptoError::Kind::emptyPassword:
      return "emptyPassword";
  }
  return "other";
}

std::string caseName(StoreError::Kind kind) {
  switch (kind) {
    case StoreError::Kind::revisionConflict:
      return "revisionConflict";
    case StoreError::Kind::noteNotFound:
      return "noteNotFound";
    case StoreError::Kind::noteLocked:
      return "noteLocked";
    case StoreError::Kind::tagNotFound:
      return "tagNotFound";
    case StoreError::Kind::noteNotTagged:
      return "noteNotTagged";
    case StoreError::Kind::invalidTag:
      return "invalidTag";
    case StoreError::Kind::tagNotRoot:
      return "tagNotRoot";
    case StoreError::Kind::tagIntoOwnSubtree:
      return "tagIntoOwnSubtree";
    case StoreError::Kind::reservedTagName:
      return "reservedTagName";
    case StoreError::Kind::externalRefTombstoned:
      return "externalRefTombstoned";
  }
  return "other";
}

std::string caseName(NotePasswordResetError::Kind kind) {
  switch (kind) {
    case NotePasswordResetError::Kind::lockedNotesRemain:
      return "lockedNotesRemain";
    case NotePasswordResetError::Kind::trashNotEmpty:
      return "trashNotEmpty";
  }
  return "other";
}

std::string caseName(JournalVariantRecoveryError::Kind kind) {
  switch (kind) {
    case JournalVariantRecoveryError::Kind::noPairs:
      return "noPairs";
    case JournalVariantRecoveryError::Kind::tooMany:
      return "tooMany";
    case JournalVariantRecoveryError::Kind::changed:
      return "changed";
    case JournalVariantRecoveryError::Kind::unavailable:
      return "unavailable";
    case JournalVariantRecoveryError::Kind::requiresKey:
      return "requiresKey";
    case JournalVariantRecoveryError::Kind::sealedAmbiguous:
      return "sealedAmbiguous";
    case JournalVariantRecoveryError::Kind::partialReplayBlocked:
      return "partialReplayBlocked";
  }
  return "other";
}

}  // namespace

std::string privacyErrorCode(const std::exception& error) {
  if (const auto* e = dynamic_cast<const NotePrivacyError*>(&error)) return caseName(e->kind);
  if (const auto* e = dynamic_cast<const CryptoError*>(&error)) return caseName(e->kind);
  if (const auto* e = dynamic_cast<const StoreError*>(&error)) return caseName(e->kind);
  if (const auto* e = dynamic_cast<const NotePasswordResetError*>(&error)) return caseName(e->kind);
  if (const auto* e = dynamic_cast<const JournalVariantRecoveryError*>(&error)) return caseName(e->kind);
  if (dynamic_cast<const CancellationError*>(&error) != nullptr) return "cancelled";
  return "other";
}

std::string privacyErrorCode(const std::exception_ptr& error) {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return privacyErrorCode(e);
  } catch (...) {
  }
  return "other";
}

}  // namespace ravo
