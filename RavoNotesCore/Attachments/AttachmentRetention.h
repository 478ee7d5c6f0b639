#pragma once
// Exceptions to the pruning of attachment files a note's text no longer
// refers to.
//
//  - Retained notes: while an editing session of a note is open its id is
//    retained (counted), and none of the note's files are pruned.
//  - Held files: files cut from a note stay on hold for up to 24 hours and,
//    once the hold is settled, only while the clipboard's change count is the
//    one recorded when it was settled.
//
// Every note store owns one retention. All state is in memory.
// Thread-safety: every member may be called from any thread. Each of the
// three pieces of state has its own mutex, no call holds two at once, and the
// token function is always called with no mutex held.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravo {

class Clipboard;

class AttachmentRetention {
 public:
  using Clock = std::chrono::system_clock;
  using TokenFunction = std::function<std::int64_t()>;

  struct Held {
    std::string noteId;
    std::string key;                    // filename key of the held file
    std::optional<std::int64_t> token;  // clipboard token once settled
    Clock::time_point until;
    friend bool operator==(const Held&, const Held&) = default;
  };

  static constexpr std::chrono::seconds maxHold{86400};

  AttachmentRetention() = default;
  AttachmentRetention(const AttachmentRetention&) = delete;
  AttachmentRetention& operator=(const AttachmentRetention&) = delete;

  // Replaces the function that gives the clipboard token.
  void setPasteboardToken(TokenFunction token);
  // Uses the clipboard's change count as the token.
  void useClipboard(std::shared_ptr<const Clipboard> clipboard);

  void retain(std::string_view noteId);
  // Does nothing for an id that is not retained.
  void release(std::string_view noteId);
  [[nodiscard]] bool contains(std::string_view noteId) const;

  // Holds the files (by filename key) for up to maxHold from now; holding a
  // file again restarts its time and drops its earlier token.
  void holdFiles(const std::vector<std::string>& filenames, std::string_view noteId, Clock::time_point now);
  // Gives every unsettled hold the current token; nothing without a token function.
  void settleHeldFiles();
  // True while the file is on hold for the note. Drops expired holds and
  // settled holds whose token is no longer current.
  [[nodiscard]] bool holds(std::string_view filename, std::string_view noteId, Clock::time_point now);

 private:
  [[nodiscard]] TokenFunction tokenFunction() const;

  mutable std::mutex retainedMutex_;
  std::map<std::string, std::int64_t> retained_;  // guarded by retainedMutex_; keyed by NFC id

  std::mutex heldMutex_;
  std::vector<Held> held_;  // guarded by heldMutex_; in the order added

  mutable std::mutex tokenMutex_;
  TokenFunction currentToken_;  // guarded by tokenMutex_
};

}  // namespace ravo
