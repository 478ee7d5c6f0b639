#pragma once
// Receipts of x-callback requests that made a note.
//
// When an x-callback action makes a note, the request leaves a receipt: a
// fingerprint of the request and the id of the note it made. While the
// receipt lives, the same request arriving again is answered with that note
// instead of making a second one. A receipt lives until the application has
// answered the request (settle), or until it is one hour old; at most 32 are
// kept, oldest dropped first.
//
// Stored form: the setting row "xcallback.receipts" holds a JSON array of
// {"fingerprint": <64 hex>, "noteID": <id>, "recordedAt": <seconds since
// 2001-01-01 00:00:00 UTC>} objects, oldest first. A missing, NULL or
// undecodable value reads as the empty list.
//
// Every operation but fingerprint() is one read-modify-write of that row in
// one write transaction (atomic against other writers, in this process or
// another): entries older than an hour or recorded in the future are dropped,
// the change applied, the list cut to 32, and the row written only when the
// list differs from what was read. None of them throws: a database failure is
// logged (category "xcallback") and swallowed. Thread-safe.
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RavoNotesCore/Database/AppDatabase.h"

namespace ravo {

class XCallbackReceipts {
 public:
  using Date = std::chrono::system_clock::time_point;

  struct Entry {
    std::string fingerprint;
    std::string noteID;
    Date recordedAt;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  explicit XCallbackReceipts(AppDatabase database) : database_(std::move(database)) {}

  static constexpr std::string_view settingKey = "xcallback.receipts";
  static constexpr std::chrono::seconds lifetime{3600};
  static constexpr std::size_t capacity = 32;

  // SHA-256 (64 lowercase hex digits) of the request: the action, then the
  // parameters sorted by name (canonically equivalent names alike; callback
  // and token parameters left out), then the clipboard when one is given,
  // each part written as "<UTF-8 length>:<part>". Pure; never fails.
  [[nodiscard]] static std::string fingerprint(std::string_view action,
                                               const std::map<std::string, std::string>& parameters,
                                               const std::optional<std::string>& clipboard);

  // The note made by the newest live receipt with this fingerprint, when that
  // note is still in the library (not trashed, not deleted); else none.
  [[nodiscard]] std::optional<std::string> noteID(const std::string& fingerprint, Date now) const;
  // Replaces any receipt with this fingerprint by a new one recorded now.
  void record(const std::string& fingerprint, const std::string& noteID, Date now) const;
  // Removes the receipts with this fingerprint (the request was answered).
  void settle(const std::string& fingerprint, Date now) const;
  // Drops expired receipts and keeps at most `capacity`; nothing else.
  static void prune(const AppDatabase& database, Date now);
  // Makes every AppDatabase(path) open prune the receipts once after
  // migrating. Idempotent; the application calls it before opening.
  static void registerPruningOnOpen();

  // The stored text's receipts; empty for text that does not decode.
  [[nodiscard]] static std::vector<Entry> decodeList(std::string_view text);
  // Compact JSON text of a list.
  [[nodiscard]] static std::string encodeList(const std::vector<Entry>& entries);
  // The entries still alive at `now`, in order: recorded not after now and
  // less than `lifetime` ago.
  [[nodiscard]] static std::vector<Entry> liveEntries(const std::vector<Entry>& entries, Date now);
  // Keeps only the newest `capacity` entries.
  static void trimToCapacity(std::vector<Entry>& entries);

 private:
  AppDatabase database_;
};

}  // namespace ravo
