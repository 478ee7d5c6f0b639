#include "RavoNotes/AppEnvironment/AppEnvironment.h"

#include <stdexcept>
#include <system_error>

#include "RavoNotesCore/Attachments/AttachmentRetention.h"
#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Database/Executor.h"
#include "RavoNotesCore/Library/DataDirectoryError.h"
#include "RavoNotesCore/Session/DebounceScheduler.h"
#include "RavoNotesCore/Settings/Settings.h"

namespace ravo {
namespace {

void requireInputs(const AppEnvironment::Inputs& inputs) {
  if (!inputs.mainLoop || !inputs.scheduler || !inputs.authenticator || !inputs.idleSeconds || !inputs.isAppActive) {
    throw std::invalid_argument(
        "the application environment needs a main loop, a scheduler, an authenticator, idle time and activity");
  }
}

// The folder must be there and be a folder; a link to a folder counts.
void requireLibraryFolder(const std::filesystem::path& root) {
  std::error_code error;
  if (!std::filesystem::is_directory(root, error)) {
    throw AppPaths::DataDirectoryError(AppPaths::DataDirectoryError::Kind::libraryVanished, root.native());
  }
}

}  // namespace

std::shared_ptr<AppEnvironment> AppEnvironment::create(Inputs inputs) {
  requireInputs(inputs);
  if (!inputs.createsLibraryFolder) requireLibraryFolder(inputs.paths.root());
  inputs.paths.createDirectories();
  AppDatabase database(inputs.paths.database());
  // Nothing below can fail: the environment exists from here on.
  std::shared_ptr<AppEnvironment> environment(
      new AppEnvironment(std::move(inputs.paths), std::move(database), std::move(inputs.notifierChannel)));
  environment->mainLoop_ = std::move(inputs.mainLoop);
  environment->scheduler_ = inputs.scheduler;
  environment->notesAccess_ = std::move(inputs.notesAccess);

  environment->appLock_ =
      AppLock::create({Settings(environment->database_), std::move(inputs.authenticator), std::move(inputs.scheduler),
                       std::move(inputs.idleSeconds), std::move(inputs.isAppActive), inputs.lockLifecycle});

  std::weak_ptr<AppEnvironment> weak = environment;
  // When the lock engages, every open note's text is committed first.
  environment->appLock_->onDidLock([weak] {
    if (auto self = weak.lock()) self->flushAllSessions();
  });
  std::weak_ptr<Executor> mainLoop = environment->mainLoop_;
  environment->observation_ = environment->notifier_.observe([weak, mainLoop] {
    // The notifier's own thread: hand over to the main loop, which must not
    // find a half-gone environment.
    auto loop = mainLoop.lock();
    if (!loop) return;
    loop->execute([weak] {
      if (auto self = weak.lock()) self->noteLockStateDidChange();
    });
  });

  if (inputs.clipboard) environment->store_.retention().useClipboard(std::move(inputs.clipboard));
  environment->runLaunchSteps();
  return environment;
}

AppEnvironment::AppEnvironment(AppPaths paths, AppDatabase database, std::string notifierChannel)
    : paths_(std::move(paths)),
      database_(std::move(database)),
      notifier_(std::move(notifierChannel)),
      store_(database_, notifier_, paths_) {}

std::string AppEnvironment::libraryID(const std::filesystem::path& root) {
  std::filesystem::path normal = root.lexically_normal();
  std::string text = normal.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  const crypto::Sha256Digest digest = crypto::sha256(text);
  return "library-" + crypto::hexLower(digest.data(), 12);
}

}  // namespace ravo
