#pragma once
// Watch commands: small changes a watch client asks of the library, each
// applied at most once.
//
// A command creates a note, appends a line to a note, or sets one task box
// of a note. It names the library epoch it was made for and carries an id the
// client chose; the store decides it once and keeps the decision in a
// receipt (table watch_command_receipt, one row per epoch and command id), so
// the same command sent again is answered from its receipt without touching
// any note. A command for another epoch, from more than 5 seconds in the
// future or more than 7 days old is turned away. Everything a command does -
// its effect on the notes, its receipt and the command clock - commits in one
// write of the store, or not at all.
//
// Stored forms (settings rows are JSON values): "watch.libraryID" a string
// of 64 lowercase hexadecimal digits; "watch.epoch" a UUID string;
// "watch.commandClock" a number. UUIDs are written as 36 upper-case
// hexadecimal digits in the groups 8-4-4-4-12; dates as seconds (with
// fraction) since 2001-01-01 00:00:00 UTC. A receipt's request is
// {"createdAt": <date>, "epoch": <uuid>, "kind": "create"|"append"|"task"};
// its outcome {"applied": {"createdNoteID": <id, creates only>, "revision":
// <n>}} or {"refused": {"_0": <refusal>}}, members in sorted order.
//
// Thread-safe as the store is: each operation is one write transaction.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "RavoNotesCore/Store/NoteStore.h"
#include "RavoNotesCore/Support/Error.h"

namespace ravo {

class Database;

// A UUID in its upper-case text form.
class WatchUUID {
 public:
  // A random (version 4) UUID.
  [[nodiscard]] static WatchUUID random();
  // The UUID of a text of hexadecimal digits of either case in the groups
  // 8-4-4-4-12; none for anything else.
  [[nodiscard]] static std::optional<WatchUUID> parse(std::string_view text);
  [[nodiscard]] const std::string& text() const { return text_; }
  friend bool operator==(const WatchUUID&, const WatchUUID&) = default;

 private:
  explicit WatchUUID(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

struct WatchNoteCommand {
  struct Create {
    std::string text;
    friend bool operator==(const Create&, const Create&) = default;
  };
  struct Append {
    std::string noteID;
    std::int64_t revision = 0;
    std::string text;
    friend bool operator==(const Append&, const Append&) = default;
  };
  struct SetTask {
    std::string noteID;
    std::int64_t revision = 0;
    std::string sourceSHA256;  // fingerprint() of the text the client saw
    std::int64_t utf16Offset = 0;
    std::string expectedMarker;  // "[ ]", "[x]" or "[X]"
    bool checked = false;
    friend bool operator==(const SetTask&, const SetTask&) = default;
  };
  using Action = std::variant<Create, Append, SetTask>;

  WatchUUID id;
  WatchUUID epoch;
  std::chrono::system_clock::time_point createdAt;
  Action action;

  // Lowercase hexadecimal SHA-256 of the text's UTF-8 bytes, as it is.
  [[nodiscard]] static std::string fingerprint(std::string_view text);

  friend bool operator==(const WatchNoteCommand&, const WatchNoteCommand&) = default;
};

enum class WatchNoteRefusal {
  epochMismatch,
  identifierReused,
  privacy,
  missingTarget,
  staleTarget,
  readOnly,
  invalidCommand,
  expired,
};
[[nodiscard]] std::string_view rawValue(WatchNoteRefusal refusal);
[[nodiscard]] std::optional<WatchNoteRefusal> watchNoteRefusal(std::string_view raw);

struct WatchNoteResult {
  enum class Kind { applied, appliedArchived, appliedTrashed, refused };
  Kind kind = Kind::refused;
  std::string noteID;                                           // applied kinds
  std::int64_t revision = 0;                                    // applied kinds
  WatchNoteRefusal refusal = WatchNoteRefusal::invalidCommand;  // refused

  [[nodiscard]] static WatchNoteResult applied(std::string noteID, std::int64_t revision, Kind kind = Kind::applied) {
    return {kind, std::move(noteID), revision, WatchNoteRefusal::invalidCommand};
  }
  [[nodiscard]] static WatchNoteResult refused(WatchNoteRefusal refusal) { return {Kind::refused, {}, 0, refusal}; }
  friend bool operator==(const WatchNoteResult&, const WatchNoteResult&) = default;
};

class WatchNoteError : public Error {
 public:
  enum class Kind { corruptEpoch, corruptLibraryID, corruptReceipt, receiptCapacity, clock, futureCommand };
  explicit WatchNoteError(Kind kind) : kind(kind) {}
  [[nodiscard]] std::string description() const override;
  friend bool operator==(const WatchNoteError& a, const WatchNoteError& b) { return a.kind == b.kind; }
  Kind kind;
};

namespace WatchCommands {

inline constexpr std::int64_t maximumTextBytes = 16'384;
inline constexpr std::int64_t maximumNoteBytes = 1'048'576;
inline constexpr std::int64_t receiptCapacity = 4096;
inline constexpr std::chrono::seconds futureTolerance{5};
inline constexpr std::chrono::seconds maximumAge{604'800};         // 7 days
inline constexpr std::chrono::seconds receiptLifetime{1'209'600};  // 14 days

// The library id for watch clients, made and stored on first use. Throws
// WatchNoteError corruptLibraryID for a stored value of another form.
[[nodiscard]] std::string libraryID(const NoteStore& store);
// The current epoch, made on first use. Throws corruptEpoch.
[[nodiscard]] WatchUUID epoch(const NoteStore& store);
// Replaces the epoch; commands made for the old one are refused from then on
// (repeated creates are still answered from their receipts).
[[nodiscard]] WatchUUID rotateEpoch(const NoteStore& store);
// Inside a write the caller holds.
WatchUUID writeNewEpoch(Database& db);
[[nodiscard]] WatchUUID readOrCreateEpoch(Database& db);

// Decides one command (see the header comment) in one write of the store,
// which posts the change notification unless this throws. Throws
// WatchNoteError, StoreError, NotePrivacyError (a lock change pending on the
// target), nlohmann JSON errors for an unreadable receipt, database errors;
// after a throw nothing of the command remains.
[[nodiscard]] WatchNoteResult apply(const NoteStore& store, const WatchNoteCommand& command,
                                    std::chrono::system_clock::time_point now);

// The text rule of creates and appends: at most 16,384 UTF-8 bytes, not blank,
// no U+0000.
[[nodiscard]] bool isAcceptableText(std::string_view text);

}  // namespace WatchCommands

}  // namespace ravo
