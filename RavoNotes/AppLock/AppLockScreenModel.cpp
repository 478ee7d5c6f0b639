#include "RavoNotes/AppLock/AppLockScreenModel.h"

#include "RavoNotes/AppLock/AppLock.h"

namespace ravo {

AppLockScreenContent AppLockScreenModel::content() const {
  return {windowTitle, heading, explanation, lock_->notice(), !lock_->isAuthenticating()};
}

void AppLockScreenModel::shown() const {
  lock_->promptIfNeeded();
}

void AppLockScreenModel::unlockClicked() const {
  if (lock_->isAuthenticating()) return;
  lock_->unlock();
}

}  // namespace ravo
