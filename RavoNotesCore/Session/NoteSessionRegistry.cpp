#include "RavoNotesCore/Session/NoteSessionRegistry.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <vector>

#include "RavoNotesCore/Crypto/Digest.h"
#include "RavoNotesCore/Session/NoteSession.h"

namespace ravo {
namespace NoteSessionRegistry {
namespace {

struct Entry {
  std::weak_ptr<NoteSession> session;
  std::filesystem::path directory;
  std::string noteID;
  std::string registrationID;
};

std::vector<Entry>& entries() {
  static std::vector<Entry> list;
  return list;
}

void prune() {
  std::erase_if(entries(), [](const Entry& entry) { return entry.session.expired(); });
}

// The live session of an entry in the folder (and the set, when given).
std::shared_ptr<NoteSession> live(const Entry& entry, const std::filesystem::path& directory,
                                  const std::set<std::string>* noteIDs) {
  if (entry.directory != directory) return nullptr;
  if (noteIDs && !noteIDs->contains(entry.noteID)) return nullptr;
  auto session = entry.session.lock();
  if (!session || session->isInvalidated()) return nullptr;
  return session;
}

}  // namespace

std::filesystem::path normalizedDirectory(const std::filesystem::path& directory) {
  std::filesystem::path standardized = std::filesystem::absolute(directory).lexically_normal();
  if (!standardized.has_filename() && standardized != standardized.root_path()) {
    standardized = standardized.parent_path();
  }
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(standardized, error);
  if (error) return standardized;
  return resolved;
}

void registerSession(const std::shared_ptr<NoteSession>& session, const std::filesystem::path& journalDirectory,
                     const std::string& noteID) {
  prune();
  entries().push_back(Entry{session, normalizedDirectory(journalDirectory), noteID, crypto::randomUUID()});
}

NoteSessionFence captureFence(const std::filesystem::path& journalDirectory, const std::set<std::string>& noteIDs) {
  NoteSessionFence fence{normalizedDirectory(journalDirectory), noteIDs, {}};
  prune();
  for (const Entry& entry : entries()) {
    if (auto session = live(entry, fence.directory, &noteIDs)) {
      fence.stamps.insert(NoteSessionFence::Stamp{entry.registrationID, entry.noteID, session->revision(),
                                                  session->committedStoreRevision()});
    }
  }
  return fence;
}

std::set<std::string> liveSessionIDs(const std::filesystem::path& journalDirectory) {
  const auto directory = normalizedDirectory(journalDirectory);
  prune();
  std::set<std::string> ids;
  for (const Entry& entry : entries()) {
    if (live(entry, directory, nullptr)) ids.insert(entry.noteID);
  }
  return ids;
}

std::set<std::string> unsavedLockedNoteIDs(const std::filesystem::path& journalDirectory) {
  const auto directory = normalizedDirectory(journalDirectory);
  std::set<std::string> ids;
  for (const Entry& entry : entries()) {
    auto session = live(entry, directory, nullptr);
    if (session && session->wasOriginallyLocked() && session->text() != session->committedText()) {
      ids.insert(entry.noteID);
    }
  }
  return ids;
}

void invalidateSessions(const std::filesystem::path& journalDirectory, const std::set<std::string>& noteIDs) {
  const auto directory = normalizedDirectory(journalDirectory);
  std::exception_ptr firstError;
  // Copy first: invalidating runs no listeners, but stay safe against any
  // registration made from within.
  const std::vector<Entry> snapshot = entries();
  for (const Entry& entry : snapshot) {
    if (entry.directory != directory || !noteIDs.contains(entry.noteID)) continue;
    auto session = entry.session.lock();
    if (!session) continue;
    try {
      session->invalidate();
    } catch (...) {
      if (!firstError) firstError = std::current_exception();
    }
  }
  prune();
  if (firstError) std::rethrow_exception(firstError);
}

void invalidateSessions(const std::filesystem::path& journalDirectory, const std::set<std::string>& noteIDs,
                        const NoteSessionFence& fence) {
  if (captureFence(journalDirectory, noteIDs) != fence) throw NoteSessionFenceError();
  invalidateSessions(journalDirectory, noteIDs);
}

}  // namespace NoteSessionRegistry

NoteSessionFence NoteSession::captureSessionFence(const std::filesystem::path& journalDirectory,
                                                  const std::set<std::string>& noteIDs) {
  return NoteSessionRegistry::captureFence(journalDirectory, noteIDs);
}

std::set<std::string> NoteSession::liveSessionIDs(const std::filesystem::path& journalDirectory) {
  return NoteSessionRegistry::liveSessionIDs(journalDirectory);
}

void NoteSession::invalidateSessions(const std::filesystem::path& journalDirectory,
                                     const std::set<std::string>& noteIDs) {
  NoteSessionRegistry::invalidateSessions(journalDirectory, noteIDs);
}

void NoteSession::invalidateSessions(const std::filesystem::path& journalDirectory,
                                     const std::set<std::string>& noteIDs, const NoteSessionFence& fence) {
  NoteSessionRegistry::invalidateSessions(journalDirectory, noteIDs, fence);
}

}  // namespace ravo
