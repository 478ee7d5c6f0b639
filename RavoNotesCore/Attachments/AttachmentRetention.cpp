#include "RavoNotesCore/Attachments/AttachmentRetention.h"

#include <algorithm>
#include <set>

#include "RavoNotesCore/Attachments/AttachmentFiles.h"
#include "RavoNotesCore/Attachments/Clipboard.h"
#include "RavoNotesCore/Support/Unicode.h"

namespace ravo {

void AttachmentRetention::setPasteboardToken(TokenFunction token) {
  std::lock_guard<std::mutex> guard(tokenMutex_);
  currentToken_ = std::move(token);
}

void AttachmentRetention::useClipboard(std::shared_ptr<const Clipboard> clipboard) {
  if (!clipboard) {
    setPasteboardToken(nullptr);
    return;
  }
  setPasteboardToken([clipboard = std::move(clipboard)] { return clipboard->changeCount(); });
}

AttachmentRetention::TokenFunction AttachmentRetention::tokenFunction() const {
  std::lock_guard<std::mutex> guard(tokenMutex_);
  return currentToken_;
}

void AttachmentRetention::retain(std::string_view noteId) {
  std::string id = unicode::nfc(noteId);
  std::lock_guard<std::mutex> guard(retainedMutex_);
  ++retained_[id];
}

void AttachmentRetention::release(std::string_view noteId) {
  std::string id = unicode::nfc(noteId);
  std::lock_guard<std::mutex> guard(retainedMutex_);
  auto found = retained_.find(id);
  if (found == retained_.end()) return;
  if (found->second <= 1) {
    retained_.erase(found);
  } else {
    --found->second;
  }
}

bool AttachmentRetention::contains(std::string_view noteId) const {
  std::string id = unicode::nfc(noteId);
  std::lock_guard<std::mutex> guard(retainedMutex_);
  return retained_.count(id) > 0;
}

void AttachmentRetention::holdFiles(const std::vector<std::string>& filenames, std::string_view noteId,
                                    Clock::time_point now) {
  const std::string id = unicode::nfc(noteId);
  std::vector<std::string> keys;
  keys.reserve(filenames.size());
  for (const auto& name : filenames) keys.push_back(AttachmentFiles::fileSystemKey(name));
  const std::set<std::string> keySet(keys.begin(), keys.end());
  std::lock_guard<std::mutex> guard(heldMutex_);
  held_.erase(std::remove_if(held_.begin(), held_.end(),
                             [&](const Held& entry) { return entry.noteId == id && keySet.count(entry.key) > 0; }),
              held_.end());
  for (auto& key : keys) held_.push_back(Held{id, std::move(key), std::nullopt, now + maxHold});
}

void AttachmentRetention::settleHeldFiles() {
  TokenFunction token = tokenFunction();
  if (!token) return;
  const std::int64_t current = token();
  std::lock_guard<std::mutex> guard(heldMutex_);
  for (auto& entry : held_) {
    if (!entry.token) entry.token = current;
  }
}

bool AttachmentRetention::holds(std::string_view filename, std::string_view noteId, Clock::time_point now) {
  TokenFunction token = tokenFunction();
  std::optional<std::int64_t> current;
  if (token) current = token();
  const std::string key = AttachmentFiles::fileSystemKey(filename);
  const std::string id = unicode::nfc(noteId);
  std::lock_guard<std::mutex> guard(heldMutex_);
  held_.erase(std::remove_if(held_.begin(), held_.end(),
                             [&](const Held& entry) {
                               if (entry.until <= now) return true;
                               return current && entry.token && *entry.token != *current;
                             }),
              held_.end());
  return std::any_of(held_.begin(), held_.end(),
                     [&](const Held& entry) { return entry.noteId == id && entry.key == key; });
}

}  // namespace ravo
