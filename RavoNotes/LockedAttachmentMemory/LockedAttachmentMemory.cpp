#include "RavoNotes/LockedAttachmentMemory/LockedAttachmentMemory.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "RavoNotesCore/Crypto/CryptoError.h"
#include "RavoNotesCore/LockedNotes/LockedNoteAccess.h"
#include "RavoNotesCore/Privacy/NotePrivacyError.h"
#include "RavoNotesCore/Support/Log.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

namespace {

const log::Logger& logger() {
  static const log::Logger instance("app");
  return instance;
}

// The short code of an error for the log: its case name, never its text
// (which may name the attachment).
std::string errorCode(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const NotePrivacyError& e) {
    return std::string(e.caseName());
  } catch (const CryptoError& e) {
    return std::string(e.caseName());
  } catch (...) {
    return "unknown";
  }
}

void logNotRead(std::string_view noteId, std::string_view code) {
  logger().error("locked attachment of note " + std::string(noteId) + " not read: " + std::string(code));
}

class AccessVault final : public LockedAttachmentVault {
 public:
  AccessVault(std::function<std::shared_ptr<const LockedNoteAccess>()> currentAccess,
              std::function<bool(std::string_view)> isNoteLocked)
      : currentAccess_(std::move(currentAccess)), isNoteLocked_(std::move(isNoteLocked)) {}

  Access currentAccess() const override { return currentAccess_(); }
  std::uint64_t attachmentSize(const Access& access, std::string_view noteId, std::string_view name) const override {
    return unwrap(access).attachmentSize(name, noteId);
  }
  SecureBytes attachmentData(const Access& access, std::string_view noteId, std::string_view name,
                             std::uint64_t maximumBytes) const override {
    return unwrap(access).attachmentData(name, noteId, maximumBytes);
  }
  bool isNoteLocked(std::string_view noteId) const override {
    try {
      return isNoteLocked_(noteId);
    } catch (const std::exception&) {
      return false;
    }
  }

 private:
  // Every handle this vault hands out is a LockedNoteAccess.
  static const LockedNoteAccess& unwrap(const Access& access) {
    return *std::static_pointer_cast<const LockedNoteAccess>(access);
  }

  std::function<std::shared_ptr<const LockedNoteAccess>()> currentAccess_;
  std::function<bool(std::string_view)> isNoteLocked_;
};

}  // namespace

std::shared_ptr<LockedAttachmentVault> makeLockedAttachmentVault(
    std::function<std::shared_ptr<const LockedNoteAccess>()> currentAccess,
    std::function<bool(std::string_view noteId)> isNoteLocked) {
  return std::make_shared<AccessVault>(std::move(currentAccess), std::move(isNoteLocked));
}

std::shared_ptr<LockedAttachmentMemory> LockedAttachmentMemory::create(Inputs inputs) {
  if (!inputs.vault || !inputs.worker || !inputs.mainLoop) {
    throw std::invalid_argument("LockedAttachmentMemory needs a vault, a worker and a main loop");
  }
  return std::shared_ptr<LockedAttachmentMemory>(new LockedAttachmentMemory(std::move(inputs)));
}

std::string LockedAttachmentMemory::key(std::string_view kind, std::string_view noteId, std::string_view name) {
  return std::string(kind) + "|" + std::string(noteId) + "|" + unicode::lowercased(unicode::nfc(name));
}

bool LockedAttachmentMemory::isLocked(std::string_view noteId) const {
  return inputs_.vault->isNoteLocked(noteId);
}

void LockedAttachmentMemory::notePeak() {
  peakByteCount_ = std::max(peakByteCount_, cachedByteCount_ + inFlightBytes_);
}

void LockedAttachmentMemory::data(const std::string& noteId, const std::string& name, Completion completion) {
  LockedAttachmentVault::Access access = inputs_.vault->currentAccess();
  if (!access) return completion(nullptr);
  std::string dataKey = key("data", noteId, name);
  if (auto held = entries_.find(dataKey); held != entries_.end()) return completion(held->second);

  std::uint64_t size = 0;
  try {
    size = inputs_.vault->attachmentSize(access, noteId, name);
  } catch (...) {
    logNotRead(noteId, errorCode(std::current_exception()));
    return completion(nullptr);
  }
  if (size > inputs_.attachmentLimit) {
    logNotRead(noteId, "attachmentTooLarge");
    return completion(nullptr);
  }
  while (cachedByteCount_ + inFlightBytes_ + size > inputs_.byteLimit) {
    if (order_.empty()) {
      logNotRead(noteId, "attachmentTooLarge");
      return completion(nullptr);
    }
    remove(order_.front());
  }
  inFlightBytes_ += size;
  notePeak();

  std::weak_ptr<LockedAttachmentMemory> weak = weak_from_this();
  std::shared_ptr<LockedAttachmentVault> vault = inputs_.vault;
  std::shared_ptr<Executor> mainLoop = inputs_.mainLoop;
  std::uint64_t limit = inputs_.attachmentLimit;
  inputs_.worker->execute([=, completion = std::move(completion)]() mutable {
    Bytes bytes;
    std::exception_ptr failure;
    try {
      bytes = std::make_shared<const SecureBytes>(vault->attachmentData(access, noteId, name, limit));
    } catch (...) {
      failure = std::current_exception();
    }
    mainLoop->execute([=, completion = std::move(completion)] {
      auto memory = weak.lock();
      if (!memory) return completion(nullptr);
      memory->inFlightBytes_ -= size;
      if (failure) {
        logNotRead(noteId, errorCode(failure));
        return completion(nullptr);
      }
      if (memory->inputs_.vault->currentAccess() != access) return completion(nullptr);
      memory->store(bytes, dataKey);
      completion(bytes);
    });
  });
}

void LockedAttachmentMemory::preview(const std::string& noteId, const std::string& name, bool icon,
                                     Completion completion) {
  LockedAttachmentVault::Access access = inputs_.vault->currentAccess();
  if (!access) return completion(nullptr);
  std::string imageKey = key(icon ? "icon" : "preview", noteId, name);
  if (auto held = entries_.find(imageKey); held != entries_.end()) return completion(held->second);
  std::weak_ptr<LockedAttachmentMemory> weak = weak_from_this();
  data(noteId, name, [weak, access, name, icon, imageKey, completion = std::move(completion)](Bytes bytes) {
    auto memory = weak.lock();
    if (!memory || !bytes || !memory->inputs_.makeImage) return completion(nullptr);
    std::optional<SecureBytes> image;
    try {
      image = memory->inputs_.makeImage(*bytes, name, icon);
    } catch (const std::exception&) {
      image.reset();
    }
    if (!image || memory->inputs_.vault->currentAccess() != access) return completion(nullptr);
    Bytes kept = std::make_shared<const SecureBytes>(std::move(*image));
    memory->store(kept, imageKey);
    completion(kept);
  });
}

void LockedAttachmentMemory::store(const Bytes& bytes, const std::string& key) {
  std::uint64_t length = bytes->size();
  if (length > inputs_.byteLimit) return;
  // An overlapping read of the same key replaces what the first one stored:
  // its length is given back first, so the key is counted once.
  remove(key);
  while (cachedByteCount_ + inFlightBytes_ + length > inputs_.byteLimit && !order_.empty()) remove(order_.front());
  if (cachedByteCount_ + inFlightBytes_ + length > inputs_.byteLimit) return;
  entries_[key] = bytes;
  order_.push_back(key);
  cachedByteCount_ += length;
  notePeak();
}

void LockedAttachmentMemory::remove(std::string key) {
  std::erase(order_, key);
  if (auto entry = entries_.find(key); entry != entries_.end()) {
    cachedByteCount_ -= entry->second->size();
    entries_.erase(entry);
  }
}

void LockedAttachmentMemory::removeAll() {
  entries_.clear();
  order_.clear();
  cachedByteCount_ = 0;
}

}  // namespace ravo
