#pragma once
// The one place that hands out the plain bytes of a locked note's
// attachments while the notes are unlocked: it decrypts on request (on a
// worker), keeps the bytes and the preview images made from them in memory
// only, bounds what it holds, and forgets everything when the notes lock.
//
// Bounds: one attachment may be at most `attachmentLimit` bytes (equal
// passes); what is held plus what is being decrypted stays within
// `byteLimit`. Room is made by dropping the oldest stored entries (by storing
// order, not by use). A decryption reserves its expected size while it runs.
//
// Keys: "data", "preview" or "icon", the note id and the attachment name in
// NFC, lower-cased, joined by "|": names differing only in case or
// composition share one entry. Two overlapping reads of one key both
// decrypt; the second store replaces the first and the key is counted once.
//
// A decryption whose unlock was dropped meanwhile (the notes locked, or
// locked and unlocked again) keeps nothing and answers none. Names and bytes
// are never logged.
//
// Threads: main loop only; the decryption runs on `worker` and its result is
// handed back through `mainLoop`, holding the memory weakly.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Crypto/SecretBytes.h"
#include "RavoNotesCore/Database/Executor.h"

namespace ravo {

class LockedNoteAccess;

// What the memory needs of the notes vault. An access is an opaque handle of
// one unlock: the same object while the notes stay unlocked, another after a
// relock. Errors are thrown as the vault throws them (NotePrivacyError,
// CryptoError).
class LockedAttachmentVault {
 public:
  using Access = std::shared_ptr<const void>;
  virtual ~LockedAttachmentVault() = default;
  // None while the notes are locked. Main thread.
  [[nodiscard]] virtual Access currentAccess() const = 0;
  // The plain size, without decrypting. Main thread.
  [[nodiscard]] virtual std::uint64_t attachmentSize(const Access& access, std::string_view noteId,
                                                     std::string_view name) const = 0;
  // The plain bytes; refuses sizes above maximumBytes. Any thread.
  [[nodiscard]] virtual SecureBytes attachmentData(const Access& access, std::string_view noteId, std::string_view name,
                                                   std::uint64_t maximumBytes) const = 0;
  // Whether the note is locked; false for an unknown note or a failed read.
  [[nodiscard]] virtual bool isNoteLocked(std::string_view noteId) const = 0;
};

// The vault over LockedNoteAccess: `currentAccess` gives the vault's access
// (none while locked), `isNoteLocked` reads the store.
[[nodiscard]] std::shared_ptr<LockedAttachmentVault> makeLockedAttachmentVault(
    std::function<std::shared_ptr<const LockedNoteAccess>()> currentAccess,
    std::function<bool(std::string_view noteId)> isNoteLocked);

class LockedAttachmentMemory : public std::enable_shared_from_this<LockedAttachmentMemory> {
 public:
  using Bytes = std::shared_ptr<const SecureBytes>;
  using Completion = std::function<void(Bytes)>;  // none: not available
  // Makes a PNG for attachment bytes: a preview of the content, or an icon
  // for its type; none when no image can be made. Writes nothing to disk.
  using ImageMaker =
      std::function<std::optional<SecureBytes>(const SecureBytes& bytes, std::string_view filename, bool icon)>;

  static constexpr std::uint64_t defaultAttachmentLimit = 64ull << 20;
  static constexpr std::uint64_t defaultByteLimit = 128ull << 20;

  struct Inputs {
    std::shared_ptr<LockedAttachmentVault> vault;
    std::shared_ptr<Executor> worker;
    std::shared_ptr<Executor> mainLoop;
    ImageMaker makeImage;
    std::uint64_t attachmentLimit = defaultAttachmentLimit;
    std::uint64_t byteLimit = defaultByteLimit;
  };

  // Throws std::invalid_argument when vault, worker or mainLoop is missing.
  [[nodiscard]] static std::shared_ptr<LockedAttachmentMemory> create(Inputs inputs);

  [[nodiscard]] bool isLocked(std::string_view noteId) const;
  // The plain bytes of one attachment of a locked note. `completion` runs on
  // the main loop: at once for a held entry, else after the decryption.
  void data(const std::string& noteId, const std::string& name, Completion completion);
  // A preview (icon false) or icon image of the attachment, made from its
  // bytes (held or decrypted) and kept like them.
  void preview(const std::string& noteId, const std::string& name, bool icon, Completion completion);
  // Forgets everything held; running decryptions finish and keep nothing
  // when the unlock they ran under is gone.
  void removeAll();

  [[nodiscard]] static std::string key(std::string_view kind, std::string_view noteId, std::string_view name);
  [[nodiscard]] std::uint64_t cachedByteCount() const { return cachedByteCount_; }
  [[nodiscard]] std::uint64_t inFlightBytes() const { return inFlightBytes_; }
  [[nodiscard]] std::uint64_t peakByteCount() const { return peakByteCount_; }
  [[nodiscard]] const std::vector<std::string>& order() const { return order_; }
  [[nodiscard]] bool holds(const std::string& key) const { return entries_.contains(key); }

 private:
  explicit LockedAttachmentMemory(Inputs inputs) : inputs_(std::move(inputs)) {}
  void store(const Bytes& bytes, const std::string& key);
  void remove(std::string key);  // by value: callers pass elements of order_
  void notePeak();

  // Constant after construction.
  Inputs inputs_;

  // Main loop only.
  std::map<std::string, Bytes> entries_;
  std::vector<std::string> order_;  // oldest first; each key once
  std::uint64_t inFlightBytes_ = 0;
  std::uint64_t cachedByteCount_ = 0;
  std::uint64_t peakByteCount_ = 0;  // never lowered
};

}  // namespace ravo
